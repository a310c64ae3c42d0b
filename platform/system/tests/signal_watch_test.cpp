/*
 * Sends real signals to the test process and checks that SignalWatch hands them to a callback
 * while the loop turns.
 */
#include "orvel/signal_watch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <vector>

namespace orvel {
namespace {

TEST(SignalWatchTest, HearsEachSignalOnTheLoopInsteadOfDying) {
  RunLoop loop;
  std::vector<int> heard;
  SignalWatch watch(loop, {SIGTERM, SIGHUP}, [&](int signal) { heard.push_back(signal); });
  kill(getpid(), SIGHUP);
  ASSERT_TRUE(loop.runUntil([&] { return heard.size() == 1; }, std::chrono::seconds(20)));
  // Sent only after the first was heard, since two pending signals need not arrive in sending
  // order.
  kill(getpid(), SIGTERM);
  ASSERT_TRUE(loop.runUntil([&] { return heard.size() == 2; }, std::chrono::seconds(20)));
  EXPECT_EQ(heard, (std::vector<int>{SIGHUP, SIGTERM}));
}

}  // namespace
}  // namespace orvel
