/*
 * Provides the shared system clock and a test clock that advanceTo moves only forward.
 */
#include "orvel/clock.h"

namespace orvel {

SystemClock& SystemClock::instance() {
  static SystemClock clock;
  return clock;
}

void TestClock::advanceTo(TimePoint when) {
  auto current = ticks_.load();
  const auto wanted = when.time_since_epoch().count();
  // A failed exchange reloads `current`, so a later time set by another thread ends the loop and
  // stands.
  while (wanted > current && !ticks_.compare_exchange_weak(current, wanted)) {
  }
}

}  // namespace orvel
