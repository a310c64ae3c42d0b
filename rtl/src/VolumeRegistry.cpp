#include "VolumeRegistry.h"

#include <map>
#include <mutex>

namespace ovv {

std::int16_t VolumeRefNumOf(dev_t device) {
    static std::mutex mutex;
    static std::map<dev_t, std::int16_t> numbers;
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = numbers.find(device);
    if (found != numbers.end()) return found->second;
    const auto number = static_cast<std::int16_t>(-100 - static_cast<int>(numbers.size()));
    numbers.emplace(device, number);
    return number;
}

}  // namespace ovv
