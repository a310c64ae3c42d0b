#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "Adapter/WorkerThread.h"
#include "orvel/run_loop.h"

using namespace lumetra;

namespace {

// What the worker did, in order: "run N" for each command, "loop" each time the worker's run loop
// carried out a complete step's perform.
struct Journal {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> entries;
    bool gateOpen = true;

    void add(std::string entry) {
        std::lock_guard lock(mutex);
        entries.push_back(std::move(entry));
        changed.notify_all();
    }
    bool waitForSize(size_t n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return entries.size() >= n; });
    }
    void openGate() {
        std::lock_guard lock(mutex);
        gateOpen = true;
        changed.notify_all();
    }
    void waitAtGate() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return gateOpen; });
    }
};

class Step : public ThreadCommand {
public:
    Step(Journal& journal, int id, bool gated = false) : journal_(journal), id_(id), gated_(gated) {}
    void prepare(void*) override {}
    void run(void*) override {
        journal_.add("run " + std::to_string(id_));
        if (gated_) journal_.waitAtGate();
    }
    // As a vendor command does: the result goes through the worker's run loop.
    void complete(void*) override {
        Journal& journal = journal_;
        const int id = id_;
        orvel::RunLoop::current().perform([&journal, id] { journal.add("posted " + std::to_string(id)); });
        delete this;
    }

private:
    Journal& journal_;
    int id_;
    bool gated_;
};

// Holds the worker at the start of its next run-loop turn (a due timer fires before the messages are
// handled), so that work and the stop message sent meanwhile all meet it in the same turn.
class HoldNextTurn : public ThreadCommand {
public:
    explicit HoldNextTurn(Journal& journal) : journal_(journal) {}
    void prepare(void*) override {}
    void run(void*) override {}
    void complete(void*) override {
        Journal& journal = journal_;
        orvel::RunLoop::current().addTimer(std::chrono::seconds(0), std::chrono::seconds(0),
                                           [&journal](orvel::Timer&) {
                                               journal.add("held");
                                               journal.waitAtGate();
                                           });
        delete this;
    }

private:
    Journal& journal_;
};

std::vector<std::string> RunEntries(const std::vector<std::string>& entries) {
    std::vector<std::string> runs;
    for (const auto& entry : entries) {
        if (entry.starts_with("run ")) runs.push_back(entry);
    }
    return runs;
}

}  // namespace

TEST(WorkerThread, CommandsQueuedWhileOneRunsFollowItBeforeTheLoopTurns) {
    Journal journal;
    journal.gateOpen = false;
    WorkerThread worker;
    worker.start();
    worker.pushCommand(new Step(journal, 1, true), nullptr);
    ASSERT_TRUE(journal.waitForSize(1));
    worker.pushCommand(new Step(journal, 2), nullptr);
    worker.pushCommand(nullptr, nullptr);  // taken and skipped
    worker.pushCommand(new Step(journal, 3), nullptr);
    EXPECT_FALSE(worker.isCompleted());
    journal.openGate();
    ASSERT_TRUE(journal.waitForSize(6));
    EXPECT_EQ(journal.entries,
              (std::vector<std::string>{"run 1", "run 2", "run 3", "posted 1", "posted 2", "posted 3"}));
    EXPECT_TRUE(worker.isCompleted());
}

TEST(WorkerThread, StopTakesEffectAfterTheQueuedCommandsAndJoins) {
    Journal journal;
    journal.gateOpen = false;
    WorkerThread worker;
    worker.start();
    worker.pushCommand(new Step(journal, 1, true), nullptr);
    ASSERT_TRUE(journal.waitForSize(1));
    worker.pushCommand(new Step(journal, 2), nullptr);
    worker.stop(false);
    journal.openGate();
    worker.stop(true);  // returns once the thread ended
    EXPECT_FALSE(worker.running());
    EXPECT_EQ(journal.entries.size(), 4u);
    EXPECT_EQ(journal.entries[1], "run 2");
}

// The controller's shutdown queues the camera's release behind whatever is still waiting and stops
// the worker: everything queued runs, the release last, even when the worker was idle.
TEST(WorkerThread, StopSentToAnIdleWorkerRunsEveryQueuedCommandReleaseLast) {
    Journal journal;
    journal.gateOpen = false;
    WorkerThread worker;
    worker.start();
    worker.pushCommand(new HoldNextTurn(journal), nullptr);
    ASSERT_TRUE(journal.waitForSize(1));  // "held": the worker is in its run loop, the queue empty
    worker.pushCommand(new Step(journal, 1), nullptr);
    worker.pushCommand(new Step(journal, 2), nullptr);
    worker.pushCommand(new Step(journal, 3), nullptr);
    worker.pushAndStop(new Step(journal, 9), nullptr, false);
    journal.openGate();
    worker.stop(true);
    EXPECT_FALSE(worker.running());
    EXPECT_EQ(RunEntries(journal.entries), (std::vector<std::string>{"run 1", "run 2", "run 3", "run 9"}));
    EXPECT_TRUE(worker.isCompleted());
}

TEST(WorkerThread, ClearDropsWhatHasNotStartedAndAnIdleStopDoesNotBlock) {
    Journal journal;
    WorkerThread idle;
    idle.stop(true);  // never started: returns at once
    idle.start();
    idle.stop(true);
    EXPECT_FALSE(idle.running());

    journal.gateOpen = false;
    Step* dropped = new Step(journal, 2);
    std::vector<std::unique_ptr<ThreadCommand>> handedBack;
    {
        WorkerThread worker;
        worker.start();
        worker.pushCommand(new Step(journal, 1, true), nullptr);
        ASSERT_TRUE(journal.waitForSize(1));
        worker.pushCommand(dropped, nullptr);
        handedBack = worker.clear();
        EXPECT_TRUE(worker.isCompleted());
        journal.openGate();
    }  // the destructor stops and joins the worker
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"run 1", "posted 1"}));
    ASSERT_EQ(handedBack.size(), 1u);  // a cleared command is not run: it comes back to the caller
    EXPECT_EQ(handedBack.front().get(), dropped);
}
