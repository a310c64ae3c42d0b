/*
 * Checks RunLoop, Timer and Liveness in two settings. The fixture tests turn a loop on the test's
 * own thread under a clock moved by hand, so timer firings land on exact milliseconds and go into
 * a text log that is compared whole. The thread tests use loops without that clock and let other
 * threads queue actions, wait for them or turn the loop while owners or the loop itself go away.
 * Actions capture the test's locals by reference, so tests that start threads join them before
 * those locals end.
 */
#include "orvel/run_loop.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvel {
namespace {
using namespace std::chrono_literals;

class TestClockLoop : public ::testing::Test {
 protected:
  TestClock clock_;
  // Members are built in declaration order, so clock_ must stay above loop_ and start_, which both
  // use it while being initialised; it is also destroyed after the loop.
  RunLoop loop_{clock_};
  std::vector<std::string> log_;
  TimePoint start_ = clock_.now();
  long msSinceStart() const {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - start_).count());
  }
  // Appends the name and the clock's offset, such as "tick@200", so one comparison of the log
  // checks both the order and the time of the firings.
  void note(const std::string& what) { log_.push_back(what + "@" + std::to_string(msSinceStart())); }
};

TEST_F(TestClockLoop, TimersFireAtTheirTimesInOrder) {
  loop_.addTimer(300ms, 0ms, [&](Timer&) { note("once"); });
  loop_.addTimer(200ms, 200ms, [&](Timer&) { note("tick"); });
  loop_.runUntilIdle();
  EXPECT_TRUE(log_.empty());
  // The clock stands at each due time while that action runs: the repeating timer gives 200, 400
  // and 600, the one-shot 300, and the next tick at 800 lies beyond 650.
  advanceAndRun(clock_, loop_, 650ms);
  EXPECT_EQ(log_, (std::vector<std::string>{"tick@200", "once@300", "tick@400", "tick@600"}));
}

TEST_F(TestClockLoop, MissedFiringsOfARepeatingTimerFireOnceAndKeepThePhase) {
  auto timer = loop_.addTimer(100ms, 100ms, [&](Timer&) { note("tick"); });
  // One jump passes the due times 100, 200, 300 and 400 before the loop turns. They collapse into
  // a single firing at 450, and the next stays on the original 100 ms grid at 500 rather than
  // moving to 550.
  clock_.advance(450ms);
  loop_.runUntilIdle();
  EXPECT_EQ(log_, (std::vector<std::string>{"tick@450"}));
  EXPECT_EQ(timer->fireDate(), start_ + 500ms);
}

TEST_F(TestClockLoop, MovingTheNextFiring) {
  auto once = loop_.addTimer(100ms, 0ms, [&](Timer&) { note("once"); });
  auto repeating = loop_.addTimer(100ms, 100ms, [&](Timer&) { note("tick"); });
  once->setFireDate(start_ + 250ms);
  // The new date also shifts the phase: after 150 the timer repeats at 250, not 200. There it ties
  // with the moved one-shot, which was added first and is expected first.
  repeating->setFireDate(start_ + 150ms);
  advanceAndRun(clock_, loop_, 300ms);
  EXPECT_EQ(log_, (std::vector<std::string>{"tick@150", "once@250", "tick@250"}));
  EXPECT_FALSE(once->isValid());
  // Moving an invalidated one-shot timer does not bring it back.
  once->setFireDate(start_ + 350ms);
  // With the repeating timer out of the way, a fourth log entry could come only from the one-shot.
  repeating->invalidate();
  advanceAndRun(clock_, loop_, 200ms);
  EXPECT_EQ(log_.size(), 3u);
}

TEST_F(TestClockLoop, TimerActionsInvalidateTimersOfTheSamePass) {
  // Declared ahead of the first timer because that timer's action captures it by reference; it is
  // assigned before the clock moves, so the action finds it set.
  std::shared_ptr<Timer> second;
  loop_.addTimer(100ms, 100ms, [&](Timer& self) {
    note("first");
    self.invalidate();
    // Both timers are due at 100, so this one is already due when it is invalidated and must still
    // be skipped.
    second->invalidate();
  });
  second = loop_.addTimer(100ms, 0ms, [&](Timer&) { note("second"); });
  advanceAndRun(clock_, loop_, 500ms);
  EXPECT_EQ(log_, (std::vector<std::string>{"first@100"}));
  EXPECT_FALSE(loop_.nextFireDate());
}

// An action that runs the loop itself (a modal wait, a test's runUntilIdle) is not entered again
// by its own timer coming due meanwhile; the firing it missed comes once, after it.
TEST_F(TestClockLoop, ARepeatingTimerIsNotFiredAgainInsideItsOwnAction) {
  int ticks = 0, depth = 0, deepest = 0;
  loop_.addTimer(100ms, 100ms, [&](Timer&) {
    ++ticks;
    deepest = std::max(deepest, ++depth);
    if (ticks == 1) {
      // Moves the clock from 100 to 350 inside the first action, passing the firings at 200 and
      // 300. The nested run must not enter the action again; after it returns, the two missed
      // firings come as one, making ticks 2. The check for the first tick keeps the second from
      // advancing the clock again.
      clock_.advance(250ms);
      loop_.runUntilIdle();
    }
    --depth;
  });
  clock_.advance(100ms);
  loop_.runUntilIdle();
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(ticks, 2);
}

TEST_F(TestClockLoop, PerformedActionsRunInOrderOnALaterPass) {
  loop_.perform([&] {
    note("a");
    loop_.perform([&] { note("c"); });
  });
  loop_.perform([&] { note("b"); });
  // One pass takes only what was queued when it began: "a" and "b" run, while "c", queued by "a",
  // is left for the next pass and is the 1 that runUntilIdle counts.
  EXPECT_TRUE(loop_.runOnce(0ms));
  EXPECT_EQ(log_, (std::vector<std::string>{"a@0", "b@0"}));
  EXPECT_EQ(loop_.runUntilIdle(), 1u);
  EXPECT_EQ(log_.back(), "c@0");
  EXPECT_FALSE(loop_.runOnce(0ms));
}

TEST_F(TestClockLoop, ActionsAfterOneThatThrowsStillRunInOrder) {
  loop_.perform([&] { note("a"); });
  loop_.perform([] { throw std::runtime_error("x"); });
  loop_.perform([&] { note("b"); });
  loop_.perform([&] { note("c"); });
  // The exception leaves runOnce after "a" has run. "b" and "c" must stay queued, ahead of "d",
  // which is added afterwards.
  EXPECT_THROW(loop_.runOnce(0ms), std::runtime_error);
  loop_.perform([&] { note("d"); });
  loop_.runUntilIdle();
  EXPECT_EQ(log_, (std::vector<std::string>{"a@0", "b@0", "c@0", "d@0"}));
}

TEST_F(TestClockLoop, FdSourcesAndTheirRemovalDuringAPass) {
  int first[2], second[2];
  ASSERT_EQ(pipe(first), 0);
  ASSERT_EQ(pipe(second), 0);
  // Captured by reference in the first callback, since the second source gets its id only after
  // that callback is made.
  RunLoop::SourceId secondId = 0;
  int firstCalls = 0, secondCalls = 0;
  const auto firstId = loop_.addFdSource(first[0], POLLIN, [&](short events) {
    EXPECT_TRUE(events & POLLIN);
    char byte;
    EXPECT_EQ(read(first[0], &byte, 1), 1);
    ++firstCalls;
    loop_.removeFdSource(secondId);
  });
  secondId = loop_.addFdSource(second[0], POLLIN, [&](short) { ++secondCalls; });
  // Both pipes hold a byte before the loop turns, so both sources are ready in the same pass; the
  // first callback removes the second source, whose callback must then not run.
  ASSERT_EQ(write(first[1], "x", 1), 1);
  ASSERT_EQ(write(second[1], "x", 1), 1);
  loop_.runUntilIdle();
  ASSERT_EQ(write(first[1], "x", 1), 1);
  loop_.removeFdSource(firstId);
  loop_.runUntilIdle();
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(secondCalls, 0);
  for (int fd : {first[0], first[1], second[0], second[1]}) close(fd);
}

TEST_F(TestClockLoop, AnOutsidePollSourceIsPolledWithTheLoopAndMayShortenItsWait) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int dispatches = 0, readable = 0;
  auto source = std::make_shared<RunLoop::OutsidePollSource>();
  source->prepare = [&](std::vector<pollfd>& polled, Duration& wait) {
    polled.push_back(pollfd{fds[0], POLLIN, 0});
    wait = Duration::zero();  // it has work due now: the pass must not sleep
  };
  // The result feeds into what runOnce returns: false on the first pass, where dispatch is called
  // although nothing is readable, and true once the byte has been read.
  source->dispatch = [&](std::span<const pollfd> polled) {
    ++dispatches;
    EXPECT_EQ(polled.size(), 1u);
    if (polled[0].revents & POLLIN) {
      char byte;
      EXPECT_EQ(read(fds[0], &byte, 1), 1);
      ++readable;
      return true;
    }
    return false;
  };
  loop_.setOutsidePollSource(source);
  EXPECT_FALSE(loop_.runOnce(24h));  // returns at once, nothing handled
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  EXPECT_TRUE(loop_.runOnce(24h));
  EXPECT_EQ(readable, 1);
  loop_.setOutsidePollSource(nullptr);
  const int before = dispatches;
  // Leaves a readable byte in the pipe, so an unchanged dispatch count shows that the source was
  // dropped and not merely idle.
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  loop_.runOnce(Duration::zero());
  EXPECT_EQ(dispatches, before);
  for (int fd : fds) close(fd);
}

TEST_F(TestClockLoop, StopEndsRunFromACallback) {
  loop_.perform([&] { loop_.stop(); });
  // Without an effective stop this call would not return, so reaching the next line is the whole
  // check.
  loop_.run();
  SUCCEED();
}

TEST_F(TestClockLoop, GuardedActionsRunOnlyWhileTheirOwnerLives) {
  enum class Ends { Never, BeforeTheRun, InAnEarlierAction, InItsOwnGuardedAction };
  const struct {
    const char* name;
    Ends ends;
    std::vector<std::string> ran;
  } cases[] = {
      {"the owner lives", Ends::Never, {"first", "second"}},
      {"the owner ends before the loop turns", Ends::BeforeTheRun, {}},
      {"the owner ends in an action queued before", Ends::InAnEarlierAction, {"ender"}},
      {"the owner ends in its own guarded action", Ends::InItsOwnGuardedAction, {"first"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> ran;
    auto owner = std::make_unique<Liveness>();
    if (c.ends == Ends::InAnEarlierAction) {
      // Queued before the guarded actions, so the owner is already gone when their turn comes,
      // though it lived when they were queued.
      loop_.perform([&] {
        ran.push_back("ender");
        owner.reset();
      });
    }
    loop_.perform(*owner, [&] {
      ran.push_back("first");
      // Ending the owner from inside its own call must not wait for that call, which would block
      // forever; the action queued after it is then skipped.
      if (c.ends == Ends::InItsOwnGuardedAction) owner.reset();
    });
    loop_.perform(*owner, [&] { ran.push_back("second"); });
    if (c.ends == Ends::BeforeTheRun) owner.reset();
    loop_.runUntilIdle();
    EXPECT_EQ(ran, c.ran);
  }
}

TEST(LivenessTest, AGuardedCallableTakesItsArgumentsUntilTheOwnerEnds) {
  Liveness owner;
  std::vector<int> got;
  auto completion =
      owner.guard([&](int code, const std::string& text) { got.push_back(code + int(text.size())); });
  // Gives 1 + 2 = 3. The same call after end() would add 12, but is dropped.
  completion(1, "ab");
  owner.end();
  completion(10, "ab");
  EXPECT_EQ(got, std::vector<int>{3});
}

// The owner lives on the loop's thread and goes while a worker still queues calls for it.
TEST(RunLoopThreadsTest, GuardedActionsAWorkerQueuesWhileTheOwnerGoesDoNotRunAfter) {
  RunLoop loop;
  struct Owner {
    Liveness liveness;
    int calls = 0;
  };
  auto owner = std::make_unique<Owner>();
  // Taken while the owner lives, so the worker queues with this watch and does not touch the
  // owner, which may be gone by then.
  const Liveness::Watch watch = owner->liveness;
  Owner* const raw = owner.get();
  // This flag and the counter below need no lock: they are used only on the test's thread, which
  // also turns the loop and so runs the queued actions.
  bool gone = false;
  int callsAfterGoing = 0;
  std::atomic<int> queued = 0;
  std::atomic<int> queuedWhenGone = -1;
  std::thread worker([&] {
    // Goes on until well after the owner went.
    while (queuedWhenGone.load() < 0 || queued.load() < queuedWhenGone.load() + 1000) {
      loop.perform(watch, [&, raw] {
        if (gone) ++callsAfterGoing;
        ++raw->calls;  // a read of freed memory, were it called after the owner went
      });
      ++queued;
    }
    loop.perform([] {});  // wakes the loop for the last check
  });
  EXPECT_TRUE(loop.runUntil([&] { return raw->calls >= 100; }, 60s));
  owner.reset();
  gone = true;
  queuedWhenGone = queued.load();
  EXPECT_TRUE(loop.runUntil([&] { return queued.load() >= queuedWhenGone.load() + 1000; }, 60s));
  worker.join();
  loop.runUntilIdle();
  EXPECT_EQ(callsAfterGoing, 0);
}

// The owner ends on one thread while its call runs on another loop's thread: end() returns only
// after that call did.
TEST(RunLoopThreadsTest, EndingTheOwnerWaitsForItsCallRunningOnAnotherThread) {
  // Repeated because a missing wait in end() would show only under some thread timings.
  for (int round = 0; round < 100; ++round) {
    auto owner = std::make_unique<Liveness>();
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false, ending = false;
    std::vector<std::string> order;
    RunLoop loop;  // turned by the worker
    std::atomic<bool> quit = false;
    std::thread worker([&] { loop.runUntil([&] { return quit.load(); }); });
    loop.perform(*owner, [&] {
      std::unique_lock lock(mutex);
      started = true;
      changed.notify_all();
      // Holds the call open until the test thread has seen it start and is about to end the owner,
      // so that the end overlaps a running call.
      changed.wait(lock, [&] { return ending; });
      lock.unlock();
      // Yields with the mutex free, giving the other thread the chance to record "owner ended"
      // first if ending the owner did not wait.
      for (int i = 0; i < 100; ++i) std::this_thread::yield();
      lock.lock();
      order.push_back("call returns");
    });
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return started; });
      ending = true;
    }
    changed.notify_all();
    owner.reset();
    {
      std::lock_guard lock(mutex);
      order.push_back("owner ended");
    }
    // Setting the flag through an action also wakes the loop, which then checks its condition
    // again.
    loop.perform([&] { quit = true; });
    worker.join();
    ASSERT_EQ(order, (std::vector<std::string>{"call returns", "owner ended"})) << "round " << round;
  }
}

TEST(RunLoopThreadsTest, PerformOnTheLoopFromAnotherThreadWaitingAndNot) {
  RunLoop loop;
  const auto loopThread = std::this_thread::get_id();
  std::thread::id ranOn;
  bool waited = false, posted = false;
  std::thread other([&] {
    EXPECT_TRUE(loop.performAndWait([&] { ranOn = std::this_thread::get_id(); }));
    waited = true;  // only after the action ran, and the loop still turns
    loop.perform([&] { posted = true; });
  });
  EXPECT_TRUE(loop.runUntil([&] { return posted; }, 60s));
  other.join();
  EXPECT_TRUE(waited);
  EXPECT_EQ(ranOn, loopThread);
}

TEST(RunLoopThreadsTest, PerformAndWaitOnItsOwnThreadAndExceptions) {
  RunLoop loop;
  loop.runOnce(0ms);  // this thread turns the loop
  int ran = 0;
  // Runs the action before returning. Queuing it and waiting would deadlock, as this thread is the
  // one that turns the loop.
  EXPECT_TRUE(loop.performAndWait([&] { ++ran; }));
  EXPECT_EQ(ran, 1);
  std::thread other(
      [&] { EXPECT_THROW(loop.performAndWait([] { throw std::runtime_error("x"); }), std::runtime_error); });
  std::atomic<bool> done = false;
  // Joins from a third thread because this one must keep turning the loop; were it to join
  // directly, the waiting call would never be served. The exception must surface in the waiting
  // thread, not out of runUntil.
  std::thread finisher([&] {
    other.join();
    loop.perform([&] { done = true; });
  });
  EXPECT_TRUE(loop.runUntil([&] { return done.load(); }, 60s));
  finisher.join();
}

// The event descriptors this process holds, by number.
std::set<int> eventFds() {
  std::set<int> fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // A descriptor can be closed between listing and reading, the listing's own among them. With
    // an error code the failed read gives an empty path, which does not match, instead of
    // throwing.
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error).string() == "anon_inode:[eventfd]")
      fds.insert(std::stoi(entry.path().filename().string()));
  }
  return fds;
}

// The event descriptor made since `before` was taken (a loop's wake-up descriptor), or -1.
int eventFdMadeSince(const std::set<int>& before) {
  for (int fd : eventFds())
    if (!before.count(fd)) return fd;
  return -1;
}

TEST(RunLoopThreadsTest, PerformAndWaitReturnsFalseWhenTheLoopGoesBeforeRunningIt) {
  const auto before = eventFds();
  auto loop = std::make_unique<RunLoop>();
  const int wakeFd = eventFdMadeSince(before);
  ASSERT_GE(wakeFd, 0);
  loop->runOnce(0ms);  // this thread turns the loop
  bool ran = false, result = true;
  // result starts as true, so the final false can come only from performAndWait. Both flags are
  // read after the join.
  std::thread other([&] { result = loop->performAndWait([&] { ran = true; }); });
  // The loop is woken once the action is queued; it goes away without running it.
  pollfd queued{wakeFd, POLLIN, 0};
  ASSERT_EQ(poll(&queued, 1, -1), 1);
  loop.reset();
  other.join();
  EXPECT_FALSE(ran);
  EXPECT_FALSE(result);
}

// A wake-up asked for on the loop's own thread writes nothing to its descriptor (a download
// queued four or more per file), yet the next poll does not wait: also for an action queued by
// the outside source while the loop prepares that very poll.
TEST(RunLoopThreadsTest, WakeUpsOnTheLoopsOwnThreadWriteNothingAndAreNotLost) {
  const auto before = eventFds();
  RunLoop loop;
  const int wakeFd = eventFdMadeSince(before);
  ASSERT_GE(wakeFd, 0);
  loop.runOnce(0ms);  // this thread turns the loop
  int ran = 0;
  for (int i = 0; i < 100; ++i) {
    loop.perform([&] { ++ran; });
    loop.addTimer(0ms, 0ms, [&](Timer&) { ++ran; });
  }
  pollfd written{wakeFd, POLLIN, 0};
  // A poll with no wait finds the descriptor unreadable after 200 requests, so none of them wrote
  // to it.
  EXPECT_EQ(poll(&written, 1, 0), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(loop.runOnce(60s));
  EXPECT_EQ(ran, 200);

  auto source = std::make_shared<RunLoop::OutsidePollSource>();
  bool queued = false;
  source->prepare = [&](std::vector<pollfd>&, Duration&) {
    // Queues only on the first prepare; otherwise each pass would add another action and the count
    // would not settle at 201.
    if (!std::exchange(queued, true)) loop.perform([&] { ++ran; });
  };
  source->dispatch = [](std::span<const pollfd>) { return false; };
  loop.setOutsidePollSource(source);
  loop.runOnce(60s);  // nothing due when it began: the action came while it prepared its poll
  loop.runOnce(0ms);
  EXPECT_EQ(ran, 201);
  // A single lost wake-up would let a pass sleep its full 60 s, well over this bound.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  // The loop was declared before the locals these callbacks capture and outlives them, so the
  // source is detached first.
  loop.setOutsidePollSource(nullptr);
}

TEST(RunLoopThreadsTest, EachThreadHasItsOwnLoop) {
  RunLoop* workerLoop = nullptr;
  std::thread worker([&] { workerLoop = &RunLoop::current(); });
  worker.join();
  EXPECT_EQ(&RunLoop::current(), &RunLoop::main());
  // The worker and its loop may be gone by now; the pointer is only compared, not followed.
  EXPECT_NE(workerLoop, &RunLoop::main());
}

}  // namespace
}  // namespace orvel
