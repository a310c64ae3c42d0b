#include "orvel/stop_flag.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace orvel {
namespace {

// Beyond this the steady clock's deadline would overflow; no owner sleeps that long.
constexpr std::chrono::nanoseconds kLongestWait = std::chrono::hours(24 * 365);

void raiseDescriptor(int fd) {
  const std::uint64_t one = 1;
  // Fails only when the counter is full, and then it is readable already.
  while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void drainDescriptor(int fd) {
  std::uint64_t count = 0;
  while (::read(fd, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

}  // namespace

bool StopFlag::requestStop() noexcept {
  MutexLock lock(mutex_);
  if (raised_.exchange(true, std::memory_order_acq_rel)) return false;
  if (wake_) raiseDescriptor(wake_.get());
  // Under the lock: a woken waiter may end the flag's owner as soon as it returns.
  raisedChanged_.notify_all();
  return true;
}

bool StopFlag::waitForStop(std::chrono::nanoseconds limit) const {
  if (limit <= std::chrono::nanoseconds::zero()) return stopRequested();
  MutexLock lock(mutex_);
  return raisedChanged_.wait_for(lock.native(), std::min(limit, kLongestWait),
                                 [this] { return raised_.load(std::memory_order_acquire); });
}

void StopFlag::reset() noexcept {
  MutexLock lock(mutex_);
  if (!raised_.exchange(false, std::memory_order_acq_rel)) return;
  if (wake_) drainDescriptor(wake_.get());
}

int StopFlag::descriptor() const {
  MutexLock lock(mutex_);
  if (!wake_) {
    UniqueFd made(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!made) throw std::system_error(errno, std::generic_category(), "eventfd");
    if (raised_.load(std::memory_order_acquire)) raiseDescriptor(made.get());
    wake_ = std::move(made);
  }
  return wake_.get();
}

}  // namespace orvel
