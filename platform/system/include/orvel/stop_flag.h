// A stop request that one thread raises and others poll, sleep on, or watch beside their descriptors.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>

#include "orvel/mutex.h"
#include "orvel/unique_fd.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

// Raised once, it stays raised until reset: every wait under way and every later one returns at
// once. Any thread may call anything. A loop that sleeps between rounds sleeps in waitForStop, so
// a stop ends its sleep at once; a poll loop adds descriptor() to its set (POLLIN), which stays
// readable while the flag is raised. The destructor expects no thread waits any longer.
class StopFlag {
 public:
  StopFlag() = default;
  StopFlag(const StopFlag&) = delete;
  StopFlag& operator=(const StopFlag&) = delete;

  // True for the one call that raised it (the owner's stop that goes on to join its threads).
  bool requestStop() noexcept;
  bool stopRequested() const noexcept { return raised_.load(std::memory_order_acquire); }
  // Sleeps until the flag is raised or `limit` has passed (at most a year; none when not
  // positive); true when it is raised.
  bool waitForStop(std::chrono::nanoseconds limit) const;
  // Lowers the flag for the owner's next run (and drains the descriptor).
  void reset() noexcept;

  // An eventfd, made on the first call (most owners never poll), readable while the flag is raised;
  // it lives as long as the flag. Throws std::system_error when no descriptor can be made.
  int descriptor() const;

 private:
  std::atomic<bool> raised_ = false;
  mutable Mutex mutex_;
  mutable std::condition_variable raisedChanged_;
  mutable UniqueFd wake_ ORVEL_GUARDED_BY(mutex_);
};

}  // namespace orvel

#pragma GCC visibility pop
