// A thread's event loop: timers, file-descriptor sources and actions performed on the loop.
#pragma once

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "orvel/clock.h"
#include "orvel/liveness.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

class RunLoop;
struct RunLoopShared;

// A timer of one run loop. The loop keeps it until it is invalidated (a one-shot timer is
// invalidated just before its action runs). Any thread may invalidate it or move its firing.
class Timer {
 public:
  Timer(std::shared_ptr<RunLoopShared> loop, TimePoint fireDate, Duration interval,
        std::function<void(Timer&)> action);
  void invalidate();
  bool isValid() const;
  TimePoint fireDate() const;
  // Moves the next firing; a repeating timer goes on from there at its interval.
  void setFireDate(TimePoint when);
  Duration interval() const { return interval_; }  // zero: one-shot

 private:
  friend class RunLoop;
  std::shared_ptr<RunLoopShared> loop_;
  TimePoint fireDate_;  // guarded by the loop's mutex, like valid_
  bool valid_ = true;
  // While its action runs, a loop the action runs does not fire it again (guarded likewise).
  bool firing_ = false;
  const Duration interval_;
  const std::function<void(Timer&)> action_;
};

class RunLoop {
 public:
  using SourceId = std::uint64_t;

  explicit RunLoop(Clock& clock = SystemClock::instance());
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // The loop of the calling thread, made on first use; on the process's main thread the same as main().
  static RunLoop& current();
  static RunLoop& main();

  Clock& clock() const { return clock_; }

  // A timer that first fires after `delay`, then every `interval` (zero or less: once). A repeating
  // timer whose firings were missed fires once and goes on at the next interval after now.
  std::shared_ptr<Timer> addTimer(Duration delay, Duration interval, std::function<void(Timer&)> action);

  // Calls `action` with the poll events that occurred whenever `fd` is ready for `events`.
  SourceId addFdSource(int fd, short events, std::function<void(short)> action);
  void removeFdSource(SourceId id);

  // One outside event source polled with this loop's own (another library's main loop joins
  // through it). Each pass `prepare` adds its descriptors and may shorten the wait; after the
  // poll `dispatch` gets them back with their events and answers whether it handled anything.
  struct OutsidePollSource {
    std::function<void(std::vector<pollfd>& fds, Duration& wait)> prepare;
    std::function<bool(std::span<const pollfd> fds)> dispatch;
  };
  // Null removes it. Only the loop's own thread may call this.
  void setOutsidePollSource(std::shared_ptr<OutsidePollSource> source) { outside_ = std::move(source); }

  // Runs `action` on a later pass of this loop, in order of calls; any thread may call it.
  void perform(std::function<void()> action);
  // The same, run only if `owner` still lives when its turn comes (checked on the loop's thread).
  void perform(Liveness::Watch owner, std::function<void()> action);
  // Runs `action` on this loop and returns once it has run (at once when called on the loop's own
  // thread). An exception of the action is rethrown here. False when the loop went away first.
  bool performAndWait(std::function<void()> action);

  // One pass: fires due timers, runs pending actions, handles ready sources; when none of these
  // was there, waits up to `timeout` for one. True when anything was handled.
  bool runOnce(Duration timeout);
  // Passes until stop() is called (from a callback or another thread).
  void run();
  void stop();
  // Passes until `done` holds; false when `limit` (on the loop's clock) passed first.
  bool runUntil(const std::function<bool()>& done, std::optional<Duration> limit = std::nullopt);
  // Passes without waiting until nothing is due; the number of passes that handled something.
  std::size_t runUntilIdle();

  std::optional<TimePoint> nextFireDate() const;

 private:
  std::size_t fireDueTimers();
  std::size_t runPendingActions();
  std::size_t pollSources(Duration wait);
  void adoptCallingThread();
  // The caller is the thread that turns the loop (a wake-up from it needs no descriptor).
  bool onLoopThread() const { return owner_.load() == std::this_thread::get_id(); }

  Clock& clock_;
  std::shared_ptr<RunLoopShared> shared_;
  std::atomic<std::thread::id> owner_;
  std::shared_ptr<OutsidePollSource> outside_;
};

// Moves a test clock forward by `by`, stopping at every timer firing on the way so that each
// fires at its own time, and runs the loop until idle at each stop.
void advanceAndRun(TestClock& clock, RunLoop& loop, Duration by);

}  // namespace orvel

#pragma GCC visibility pop
