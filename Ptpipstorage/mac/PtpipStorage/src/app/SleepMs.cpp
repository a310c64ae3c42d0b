#include "SleepMs.h"

#include <cerrno>
#include <ctime>

namespace storage {

void SleepMs(std::uint32_t milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep leaves what remains in `left` when a signal wakes it.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace storage
