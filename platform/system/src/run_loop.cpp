#include "orvel/run_loop.h"

#include "orvel/mutex.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <future>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

namespace orvel {

struct FdSource {
  int fd;
  short events;
  std::shared_ptr<std::function<void(short)>> action;
};

// What timers and other threads share with the loop.
struct RunLoopShared {
  RunLoopShared() : wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wakeFd < 0) throw std::system_error(errno, std::system_category(), "eventfd");
  }
  ~RunLoopShared() { close(wakeFd); }
  // Written under the mutex: the loop's destructor takes it too, so no thread that queued work
  // still writes to the descriptor once the loop is gone (its number may belong to another file
  // by then).
  // A wake-up asked for on the loop's own thread comes before that thread's next poll: a flag
  // keeps that poll from waiting, without the descriptor's write and read.
  void wake(bool onLoopThread = false) ORVEL_REQUIRES(mutex) {
    if (onLoopThread) {
      wakePending = true;
      return;
    }
    const std::uint64_t one = 1;
    (void)!write(wakeFd, &one, sizeof one);
  }
  void drainWake() const {
    std::uint64_t count;
    (void)!read(wakeFd, &count, sizeof count);
  }

  const int wakeFd;
  // Also guards each timer's fire date and validity (Timer keeps no lock of its own).
  mutable Mutex mutex;
  std::vector<std::shared_ptr<Timer>> timers ORVEL_GUARDED_BY(mutex);
  std::deque<std::function<void()>> actions ORVEL_GUARDED_BY(mutex);
  std::map<RunLoop::SourceId, FdSource> sources ORVEL_GUARDED_BY(mutex);
  RunLoop::SourceId nextSourceId ORVEL_GUARDED_BY(mutex) = 1;
  bool stopRequested ORVEL_GUARDED_BY(mutex) = false;
  bool wakePending ORVEL_GUARDED_BY(mutex) = false;
};

Timer::Timer(std::shared_ptr<RunLoopShared> loop, TimePoint fireDate, Duration interval,
             std::function<void(Timer&)> action)
    : loop_(std::move(loop)), fireDate_(fireDate), interval_(interval), action_(std::move(action)) {}

void Timer::invalidate() {
  MutexLock lock(loop_->mutex);
  valid_ = false;
}

bool Timer::isValid() const {
  MutexLock lock(loop_->mutex);
  return valid_;
}

TimePoint Timer::fireDate() const {
  MutexLock lock(loop_->mutex);
  return fireDate_;
}

void Timer::setFireDate(TimePoint when) {
  MutexLock lock(loop_->mutex);
  fireDate_ = when;
  loop_->wake();
}

RunLoop::RunLoop(Clock& clock)
    : clock_(clock), shared_(std::make_shared<RunLoopShared>()), owner_(std::this_thread::get_id()) {}

RunLoop::~RunLoop() {
  // Invalidate timers others may still hold; pending actions are dropped, so waiters wake.
  std::deque<std::function<void()>> dropped;
  {
    MutexLock lock(shared_->mutex);
    for (auto& timer : shared_->timers) timer->valid_ = false;
    shared_->timers.clear();
    dropped.swap(shared_->actions);
  }
}

RunLoop& RunLoop::main() {
  static RunLoop loop;
  return loop;
}

RunLoop& RunLoop::current() {
  // Settled at a thread's first call: asking for the thread's and the process's numbers on every
  // call cost two system calls each time.
  thread_local std::unique_ptr<RunLoop> own;
  thread_local RunLoop* const loop = [] {
    if (static_cast<pid_t>(syscall(SYS_gettid)) == getpid()) return &main();
    own = std::make_unique<RunLoop>();
    return own.get();
  }();
  return *loop;
}

std::shared_ptr<Timer> RunLoop::addTimer(Duration delay, Duration interval,
                                         std::function<void(Timer&)> action) {
  auto timer = std::make_shared<Timer>(shared_, clock_.now() + delay, std::max(interval, Duration::zero()),
                                       std::move(action));
  MutexLock lock(shared_->mutex);
  shared_->timers.push_back(timer);
  shared_->wake(onLoopThread());
  return timer;
}

RunLoop::SourceId RunLoop::addFdSource(int fd, short events, std::function<void(short)> action) {
  SourceId id;
  {
    MutexLock lock(shared_->mutex);
    id = shared_->nextSourceId++;
    shared_->sources[id] =
        FdSource{fd, events, std::make_shared<std::function<void(short)>>(std::move(action))};
    shared_->wake(onLoopThread());
  }
  return id;
}

void RunLoop::removeFdSource(SourceId id) {
  MutexLock lock(shared_->mutex);
  shared_->sources.erase(id);
}

void RunLoop::perform(std::function<void()> action) {
  // Nothing of the loop is touched after the lock goes: performAndWait's loop may be destroyed
  // right after.
  MutexLock lock(shared_->mutex);
  shared_->actions.push_back(std::move(action));
  shared_->wake(onLoopThread());
}

void RunLoop::perform(Liveness::Watch owner, std::function<void()> action) {
  perform([owner = std::move(owner), action = std::move(action)] { owner.run(action); });
}

bool RunLoop::performAndWait(std::function<void()> action) {
  if (owner_.load() == std::this_thread::get_id()) {
    action();
    return true;
  }
  std::future<void> done;
  {
    // Only the queued action holds the task, so that dropping it unrun breaks the promise.
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(action));
    done = task->get_future();
    perform([task = std::move(task)] { (*task)(); });
  }
  try {
    done.get();
  } catch (const std::future_error&) {
    return false;  // dropped unrun with its loop
  }
  return true;
}

void RunLoop::adoptCallingThread() { owner_.store(std::this_thread::get_id()); }

std::size_t RunLoop::fireDueTimers() {
  const TimePoint now = clock_.now();
  std::vector<std::pair<TimePoint, std::shared_ptr<Timer>>> due;
  {
    MutexLock lock(shared_->mutex);
    std::erase_if(shared_->timers, [](const auto& timer) { return !timer->valid_; });
    for (const auto& timer : shared_->timers) {
      if (!timer->firing_ && timer->fireDate_ <= now) due.emplace_back(timer->fireDate_, timer);
    }
  }
  std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::size_t fired = 0;
  for (const auto& [when, timer] : due) {
    {
      // An earlier action of this pass may have invalidated or moved it.
      MutexLock lock(shared_->mutex);
      if (!timer->valid_ || timer->firing_ || timer->fireDate_ > now) continue;
      timer->firing_ = true;
      if (timer->interval_ == Duration::zero()) {
        timer->valid_ = false;
      } else {
        timer->fireDate_ += timer->interval_;
        if (timer->fireDate_ <= now) {
          timer->fireDate_ = now + timer->interval_ - (now - timer->fireDate_) % timer->interval_;
        }
      }
    }
    struct FiringEnds {
      RunLoopShared& shared;
      Timer& timer;
      ~FiringEnds() {
        MutexLock lock(shared.mutex);
        timer.firing_ = false;
      }
    } firingEnds{*shared_, *timer};
    timer->action_(*timer);
    ++fired;
  }
  return fired;
}

std::size_t RunLoop::runPendingActions() {
  std::deque<std::function<void()>> actions;
  {
    MutexLock lock(shared_->mutex);
    actions.swap(shared_->actions);
  }
  for (std::size_t i = 0; i < actions.size(); ++i) {
    try {
      actions[i]();
    } catch (...) {
      // The actions after the one that threw stay queued, ahead of newer ones.
      MutexLock lock(shared_->mutex);
      shared_->actions.insert(shared_->actions.begin(),
                              std::make_move_iterator(actions.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                              std::make_move_iterator(actions.end()));
      throw;
    }
  }
  return actions.size();
}

std::size_t RunLoop::pollSources(Duration wait) {
  std::vector<std::pair<SourceId, pollfd>> watched;
  {
    MutexLock lock(shared_->mutex);
    for (const auto& [id, source] : shared_->sources)
      watched.push_back({id, pollfd{source.fd, source.events, 0}});
  }
  std::vector<pollfd> fds{pollfd{shared_->wakeFd, POLLIN, 0}};
  for (const auto& entry : watched) fds.push_back(entry.second);
  const auto outside = outside_;  // the source may remove itself while dispatching
  std::vector<pollfd> outsideFds;
  if (outside) outside->prepare(outsideFds, wait);
  const std::size_t ownCount = fds.size();
  fds.insert(fds.end(), outsideFds.begin(), outsideFds.end());
  {
    MutexLock lock(shared_->mutex);
    if (std::exchange(shared_->wakePending, false)) wait = Duration::zero();
  }
  const auto waitNs = std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(wait, Duration::zero()));
  const timespec limit{static_cast<time_t>(waitNs.count() / 1000000000),
                       static_cast<long>(waitNs.count() % 1000000000)};
  const int ready = ppoll(fds.data(), fds.size(), &limit, nullptr);
  std::size_t handled = 0;
  // The outside source is asked after every poll, also one that timed out (its timers).
  if (outside && outside->dispatch(std::span<const pollfd>(fds).subspan(ownCount))) ++handled;
  if (ready <= 0) return handled;
  if (fds[0].revents != 0) shared_->drainWake();
  for (std::size_t i = 1; i < ownCount; ++i) {
    if (fds[i].revents == 0) continue;
    std::shared_ptr<std::function<void(short)>> action;
    {
      // A source removed by an earlier callback of this pass is not called.
      MutexLock lock(shared_->mutex);
      const auto found = shared_->sources.find(watched[i - 1].first);
      if (found == shared_->sources.end()) continue;
      action = found->second.action;
    }
    (*action)(fds[i].revents);
    ++handled;
  }
  return handled;
}

bool RunLoop::runOnce(Duration timeout) {
  adoptCallingThread();
  std::size_t handled = fireDueTimers() + runPendingActions();
  Duration wait = Duration::zero();
  if (handled == 0) {
    wait = timeout;
    if (const auto next = nextFireDate()) wait = std::min(wait, *next - clock_.now());
  }
  const std::size_t fromSources = pollSources(wait);
  if (handled == 0) handled += fireDueTimers() + runPendingActions();
  return handled + fromSources > 0;
}

void RunLoop::run() {
  for (;;) {
    {
      MutexLock lock(shared_->mutex);
      if (shared_->stopRequested) {
        shared_->stopRequested = false;
        return;
      }
    }
    runOnce(std::chrono::hours(24));
  }
}

void RunLoop::stop() {
  MutexLock lock(shared_->mutex);
  shared_->stopRequested = true;
  shared_->wake(onLoopThread());
}

bool RunLoop::runUntil(const std::function<bool()>& done, std::optional<Duration> limit) {
  const auto end = limit ? std::optional<TimePoint>(clock_.now() + *limit) : std::nullopt;
  while (!done()) {
    if (end && clock_.now() >= *end) return false;
    runOnce(end ? *end - clock_.now() : Duration(std::chrono::hours(24)));
  }
  return true;
}

std::size_t RunLoop::runUntilIdle() {
  std::size_t passes = 0;
  while (runOnce(Duration::zero())) ++passes;
  return passes;
}

std::optional<TimePoint> RunLoop::nextFireDate() const {
  MutexLock lock(shared_->mutex);
  std::optional<TimePoint> next;
  for (const auto& timer : shared_->timers) {
    if (timer->valid_ && !timer->firing_ && (!next || timer->fireDate_ < *next)) next = timer->fireDate_;
  }
  return next;
}

void advanceAndRun(TestClock& clock, RunLoop& loop, Duration by) {
  const TimePoint end = clock.now() + by;
  loop.runUntilIdle();
  for (auto next = loop.nextFireDate(); next && *next <= end; next = loop.nextFireDate()) {
    clock.advanceTo(*next);
    loop.runUntilIdle();
  }
  clock.advanceTo(end);
  loop.runUntilIdle();
}

}  // namespace orvel
