#include "SleepMs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <chrono>

namespace storage {
namespace {

void Ignore(int) {}

// The sleep lasts at least as asked, also when a signal arrives on its way.
TEST(SleepMs, SleepsTheWholeTimeThroughSignals) {
    struct sigaction woken {};
    woken.sa_handler = &Ignore;  // no SA_RESTART: the signal interrupts the sleep
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGALRM, &woken, &before), 0);
    const itimerval soon{{0, 0}, {0, 5000}};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(setitimer(ITIMER_REAL, &soon, nullptr), 0);
    SleepMs(60);
    const auto slept = std::chrono::steady_clock::now() - start;
    sigaction(SIGALRM, &before, nullptr);
    EXPECT_GE(slept, std::chrono::milliseconds(60));
    SleepMs(0);
}

}  // namespace
}  // namespace storage
