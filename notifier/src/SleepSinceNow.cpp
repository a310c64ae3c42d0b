// Pauses of the main thread between opened links.
#include <algorithm>
#include <chrono>
#include <thread>

#include "Quillon/QNFoundationExtend.h"

namespace qn {
namespace {

// Beyond this the nanosecond count of the clock would overflow; no pause of the notifier is near it.
constexpr double kLongestSleep = 1e9;

}  // namespace

void SleepSinceNow(double seconds) {
    if (!(seconds > 0)) return;
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(seconds, kLongestSleep)));
}

}  // namespace qn
