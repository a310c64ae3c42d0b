#include "FNThread.h"

#include "orvel/run_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace storage {

namespace {

class Counter : public FNThread {
public:
    ~Counter() override { StopAndJoin(); }
    void Run() override {
        while (!IsStopRequested(1)) {
        }
        ++runs;
    }
    std::atomic<int> runs{0};
};

TEST(FNThread, StopWaitAndRestart) {
    Counter thread;
    EXPECT_TRUE(thread.WaitForEnd(0));  // idle
    EXPECT_FALSE(thread.StillRunning(0));
    thread.Start();
    EXPECT_TRUE(thread.StillRunning(0));
    thread.RequestStop();
    thread.Join();
    EXPECT_EQ(1, thread.runs);
    EXPECT_TRUE(thread.WaitForEnd(100));

    thread.Start();  // clears the earlier stop request
    EXPECT_TRUE(thread.StillRunning(0));
    thread.RequestStop();
    while (!thread.WaitForEnd(100)) {
    }
    EXPECT_EQ(2, thread.runs);
}

// Runs until the test opens its gate, then notes whether a stop was asked.
class Gated : public FNThread {
public:
    ~Gated() override { StopAndJoin(); }
    void Run() override {
        gate.Wait(-1);
        sawStop = IsStopRequested(0);
        ++runs;
    }
    FNLockedFlag gate;
    std::atomic<bool> sawStop{false};
    std::atomic<int> runs{0};
};

TEST(FNThread, StartWhileRunningKeepsAPendingStop) {
    Gated thread;
    thread.Start();
    thread.RequestStop();
    thread.Start();  // the task still runs: nothing starts, the stop stays asked
    thread.gate.Set();
    thread.Join();
    EXPECT_TRUE(thread.sawStop);
    EXPECT_EQ(1, thread.runs);
}

// Ends at once.
class Brief : public FNThread {
public:
    ~Brief() override { StopAndJoin(); }
    void Run() override {}
};

// A thread that waits on its run loop rather than on the task hears of the
// end at once, and then finds the task ended.
TEST(FNThread, TheEndActionWakesARunLoopThatFindsTheTaskEnded) {
    orvel::RunLoop& loop = orvel::RunLoop::current();
    Brief thread;
    thread.SetEndAction([&loop] { loop.perform([] {}); });
    for (int task = 0; task < 2; ++task) {
        thread.Start();
        EXPECT_TRUE(loop.runOnce(std::chrono::seconds(20))) << "woken by the end, not by the time";
        EXPECT_TRUE(thread.WaitForEnd(0));
    }
}

TEST(FNThread, FlagWaits) {
    FNLockedFlag flag;
    EXPECT_FALSE(flag.Wait(0));
    EXPECT_FALSE(flag.Wait(5));
    std::thread setter([&] { flag.Set(); });
    EXPECT_TRUE(flag.Wait(-1));
    setter.join();
}

// Sets a flag that outlives it when Run returns, a while after the stop request.
class Lingering : public FNThread {
public:
    explicit Lingering(std::atomic<bool>& finished) : m_finished(finished) {}
    ~Lingering() override { StopAndJoin(); }
    void Run() override {
        while (!IsStopRequested(1)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // still in Run as the object goes
        m_finished = true;
    }

private:
    std::atomic<bool>& m_finished;
};

TEST(FNThread, DestroyingARunningThreadWaitsForRun) {
    std::atomic<bool> finished{false};
    auto thread = std::make_unique<Lingering>(finished);
    thread->Start();
    thread.reset();  // returns only after Run returned
    EXPECT_TRUE(finished);
}

}  // namespace

}  // namespace storage
