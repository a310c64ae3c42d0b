// The time source of a run loop: the system's monotonic clock, or one that tests drive.
#pragma once

#include <atomic>
#include <chrono>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

using Duration = std::chrono::steady_clock::duration;
using TimePoint = std::chrono::steady_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
};

class SystemClock final : public Clock {
 public:
  static SystemClock& instance();
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

// Stands still until a test moves it; never goes back.
class TestClock final : public Clock {
 public:
  TimePoint now() const override { return TimePoint(Duration(ticks_.load())); }
  void advance(Duration by) { ticks_ += by.count(); }
  void advanceTo(TimePoint when);

 private:
  std::atomic<Duration::rep> ticks_{0};
};

}  // namespace orvel

#pragma GCC visibility pop
