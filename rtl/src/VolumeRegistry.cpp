/*
 * Hands out volume numbers in order of first request, from one table behind a lock.
 */
#include "VolumeRegistry.h"

#include <orvel/mutex.h>

#include <map>

namespace ovv {

std::int16_t VolumeRefNumOf(dev_t device) {
    static orvel::Mutex mutex;
    static std::map<dev_t, std::int16_t> numbers;
    orvel::MutexLock lock(mutex);
    const auto found = numbers.find(device);
    if (found != numbers.end()) return found->second;
    // The table's size picks it: first -100, then -101.
    const auto number = static_cast<std::int16_t>(-100 - static_cast<int>(numbers.size()));
    numbers.emplace(device, number);
    return number;
}

}  // namespace ovv
