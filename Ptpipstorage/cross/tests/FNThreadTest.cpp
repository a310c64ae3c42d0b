#include "Ptpipstorage/FNThread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

class Counter : public FNThread {
public:
    ~Counter() override { StopAndJoin(); }
    void Run() override
    {
        while (!IsStopRequested(1)) {
        }
        ++runs;
    }
    std::atomic<int> runs{0};
};

TEST(FNThread, StopWaitAndRestart)
{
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

TEST(FNThread, FlagWaits)
{
    FNLockedFlag flag;
    EXPECT_FALSE(flag.Wait(0));
    EXPECT_FALSE(flag.Wait(5));
    std::thread setter([&] { flag.Set(); });
    EXPECT_TRUE(flag.Wait(-1));
    setter.join();
}

TEST(FNThread, DestroyingARunningThreadWaitsForRun)
{
    auto thread = std::make_unique<Counter>();
    thread->Start();
    thread.reset();  // returns only after Run returned
}

}  // namespace
