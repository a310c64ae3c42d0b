#include "orvel/stop_flag.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <thread>
#include <vector>

namespace orvel {
namespace {
using namespace std::chrono_literals;

bool readable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

// Blocks in poll (no time limit) until the descriptor turns readable.
bool pollUntilReadable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, -1) == 1 && (entry.revents & POLLIN) != 0;
}

TEST(StopFlag, ASleeperWakesAtOnceOnStop) {
  // Limits far beyond the test's time limit, the longest of them beyond what a deadline can hold:
  // each wait must end through the stop, not its limit.
  for (std::chrono::nanoseconds limit : {std::chrono::nanoseconds(1h), std::chrono::nanoseconds::max()}) {
    StopFlag flag;
    bool woke = false;
    std::thread sleeper([&] { woke = flag.waitForStop(limit); });
    std::this_thread::sleep_for(20ms);  // most often the sleeper waits already; either way it must wake
    flag.requestStop();
    sleeper.join();
    EXPECT_TRUE(woke) << limit.count();
  }
}

TEST(StopFlag, AWaitRunsOutWhileNobodyStops) {
  StopFlag flag;
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(flag.waitForStop(30ms));
  EXPECT_GE(std::chrono::steady_clock::now() - before, 30ms);
  EXPECT_FALSE(flag.waitForStop(0ns));
  EXPECT_FALSE(flag.waitForStop(-5ms));
  EXPECT_FALSE(flag.stopRequested());
}

TEST(StopFlag, StaysRaisedUntilReset) {
  StopFlag flag;
  EXPECT_TRUE(flag.requestStop());
  EXPECT_FALSE(flag.requestStop());  // a second request changes nothing
  EXPECT_TRUE(flag.stopRequested());
  EXPECT_TRUE(flag.waitForStop(1h));
  EXPECT_TRUE(flag.waitForStop(0ns));
  flag.reset();
  EXPECT_FALSE(flag.stopRequested());
  EXPECT_FALSE(flag.waitForStop(1ms));
  flag.requestStop();
  EXPECT_TRUE(flag.waitForStop(1h));
}

TEST(StopFlag, TheDescriptorIsReadableWhileRaised) {
  struct Case {
    const char* name;
    bool madeBeforeTheStop;
  };
  for (const Case& c : {Case{"made before", true}, Case{"made after", false}}) {
    StopFlag flag;
    int fd = c.madeBeforeTheStop ? flag.descriptor() : -1;
    if (fd >= 0) {
      EXPECT_FALSE(readable(fd)) << c.name;
    }
    flag.requestStop();
    if (fd < 0) fd = flag.descriptor();
    EXPECT_EQ(fd, flag.descriptor()) << c.name;
    // Level, not edge: every poll after the stop sees it, however many look.
    EXPECT_TRUE(readable(fd)) << c.name;
    EXPECT_TRUE(readable(fd)) << c.name;
    flag.reset();
    EXPECT_FALSE(readable(fd)) << c.name;
    flag.requestStop();
    EXPECT_TRUE(readable(fd)) << c.name;
  }
}

TEST(StopFlag, APollLoopWakesOnAStopFromAnotherThread) {
  StopFlag flag;
  const int fd = flag.descriptor();
  bool woke = false;
  std::thread poller([&] { woke = pollUntilReadable(fd); });
  std::this_thread::sleep_for(20ms);
  flag.requestStop();
  poller.join();
  EXPECT_TRUE(woke);
}

TEST(StopFlag, ManyThreadsWaitPollAndStopTogether) {
  // Run under ThreadSanitizer: raising, waiting, polling and making the descriptor at once.
  for (int round = 0; round < 20; ++round) {
    StopFlag flag;
    std::vector<std::thread> threads;
    int woken[8] = {};
    for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { woken[i] = flag.waitForStop(1h) ? 1 : 0; });
    for (int i = 4; i < 8; ++i)
      threads.emplace_back([&, i] { woken[i] = pollUntilReadable(flag.descriptor()); });
    bool raised[2] = {};
    std::thread stopper1([&] { raised[0] = flag.requestStop(); });
    std::thread stopper2([&] { raised[1] = flag.requestStop(); });
    stopper1.join();
    stopper2.join();
    for (std::thread& thread : threads) thread.join();
    EXPECT_NE(raised[0], raised[1]) << "exactly one call raises it, round " << round;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(woken[i], 1) << "round " << round << " thread " << i;
  }
}

}  // namespace
}  // namespace orvel
