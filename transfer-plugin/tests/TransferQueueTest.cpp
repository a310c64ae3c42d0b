// The transfer queue: first in, first out on one worker, and a commit's
// completion only after everything queued before it (and pushed while the
// worker was still busy) has run.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TextConversion.h"
#include "TransferQueue.h"

namespace ovt {
namespace {

// A store that holds the worker inside its first object until the test lets go.
// A flag another thread raises, waited for with a bound.
class Signal {
public:
    void Raise() {
        std::lock_guard guard(lock_);
        raised_ = true;
        changed_.notify_all();
    }
    bool Wait() {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(60), [&] { return raised_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool raised_ = false;
};

class GatedStore {
public:
    uint32_t operator()(const STSVRPL_OBJINFO& object, const char16_t*) {
        std::unique_lock guard(lock_);
        stored_.push_back(Utf16ToUtf8(object.path, 256));
        entered_ = true;
        changed_.notify_all();
        changed_.wait(guard, [&] { return open_; });
        return 0;
    }
    void WaitUntilBusy() {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return entered_; });
    }
    void Open() {
        std::lock_guard guard(lock_);
        open_ = true;
        changed_.notify_all();
    }
    std::vector<std::string> Stored() {
        std::lock_guard guard(lock_);
        return stored_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
    std::vector<std::string> stored_;
};

struct Callbacks {
    std::mutex lock;
    std::vector<std::string> done;
    std::vector<bool> nullDate;
};

void ObjectDone(STSVRPL_PLUGIN*, const STSVRPL_OBJINFO* object, const char16_t*, uint32_t, void* context) {
    auto* callbacks = static_cast<Callbacks*>(context);
    std::lock_guard guard(callbacks->lock);
    callbacks->done.push_back(Utf16ToUtf8(object->path, 256));
    callbacks->nullDate.push_back(object->captureDate == nullptr);
}

TEST(TransferQueue, RunsInOrderAndCompletesAfterEverythingQueuedBeforeTheIdleMoment) {
    GatedStore store;
    Callbacks callbacks;
    std::size_t doneAtCompletion = 0;
    Signal completed;
    auto queue = std::make_unique<COvtTransferOperationQueue>(
        [&](const STSVRPL_OBJINFO& object, const char16_t* path) { return store(object, path); }, nullptr,
        [&] {
            std::lock_guard guard(callbacks.lock);
            doneAtCompletion = callbacks.done.size();
            completed.Raise();
        });
    const std::u16string paths[] = {u"/A/1.JPG", u"/A/2.JPG", u"/A/3.JPG",
                                    u"/A/4.JPG", u"/A/5.JPG", u"/A/6.JPG"};
    auto push = [&](const std::u16string& path, const char16_t* date) {
        const STSVRPL_OBJINFO object{path.c_str(), date, 1};
        queue->Push(nullptr, &object, u"/tmp/received", ObjectDone, &callbacks);
    };
    push(paths[0], u"20140523T142501");
    store.WaitUntilBusy();
    push(paths[1], u"");
    push(paths[2], u"20140523T142501");
    push(paths[3], u"20140523T142501");
    queue->Commit();
    push(paths[4], u"20140523T142501");
    push(paths[5], u"20140523T142501");
    store.Open();
    ASSERT_TRUE(completed.Wait());
    EXPECT_EQ(doneAtCompletion, 6u) << "pushes made while the worker was busy run before the completion";
    EXPECT_EQ(store.Stored(), (std::vector<std::string>{"/A/1.JPG", "/A/2.JPG", "/A/3.JPG", "/A/4.JPG",
                                                        "/A/5.JPG", "/A/6.JPG"}));
    std::lock_guard guard(callbacks.lock);
    EXPECT_EQ(callbacks.done, store.Stored());
    EXPECT_TRUE(callbacks.nullDate[1]) << "an empty capture date is copied as none";
    EXPECT_FALSE(callbacks.nullDate[0]);
}

TEST(TransferQueue, ACommitWithNothingQueuedStillCompletes) {
    Signal completed;
    COvtTransferOperationQueue queue([](const STSVRPL_OBJINFO&, const char16_t*) { return 0u; }, nullptr,
                                     [&] { completed.Raise(); });
    queue.Commit();
    EXPECT_TRUE(completed.Wait());
}

// What the worker did, in its order: "store N", "settle", "done N".
struct Events {
    std::mutex lock;
    std::vector<std::string> log;
    void Add(const std::string& event) {
        std::lock_guard guard(lock);
        log.push_back(event);
    }
};

void LogDone(STSVRPL_PLUGIN*, const STSVRPL_OBJINFO* object, const char16_t*, uint32_t, void* context) {
    static_cast<Events*>(context)->Add("done " + Utf16ToUtf8(object->path, 256));
}

// Waits, with a bound, until the worker did at least `count` things.
bool WaitForEvents(Events& events, std::size_t count) {
    for (int tries = 0; tries < 60000; ++tries) {
        {
            std::lock_guard guard(events.lock);
            if (events.log.size() >= count) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::vector<std::string> Stretch(const char* what, int from, int to) {
    std::vector<std::string> events;
    for (int n = from; n <= to; ++n) events.push_back(what + std::string(" ") + std::to_string(n));
    return events;
}

TEST(TransferQueue, EachCallbackComesAfterTheSettleOfItsStoreAndABusyQueueSettlesOnceForMany) {
    Events events;
    GatedStore gate;
    COvtTransferOperationQueue queue(
        [&](const STSVRPL_OBJINFO& object, const char16_t* path) {
            events.Add("store " + Utf16ToUtf8(object.path, 256));
            return gate(object, path);
        },
        [&] { events.Add("settle"); }, [] {});
    std::vector<std::u16string> paths;
    for (int n = 1; n <= 40; ++n) paths.push_back(Utf8ToUtf16(std::to_string(n)));
    auto push = [&](int n) {
        const STSVRPL_OBJINFO object{paths[n - 1].c_str(), nullptr, 1};
        queue.Push(nullptr, &object, u"/tmp/received", LogDone, &events);
    };
    // All but the first wait while the first is stored: more than one batch holds.
    push(1);
    gate.WaitUntilBusy();
    for (int n = 2; n <= 40; ++n) push(n);
    gate.Open();
    auto waitForEvents = [&](std::size_t count) { return WaitForEvents(events, count); };
    constexpr int kBatch = static_cast<int>(COvtTransferOperationQueue::kMostUnsettled);
    ASSERT_TRUE(waitForEvents(40 * 2 + 2));
    // Idle again: one more store settles on its own.
    push(1);
    ASSERT_TRUE(waitForEvents(40 * 2 + 2 + 3));
    std::vector<std::string> expected = Stretch("store", 1, kBatch);
    expected.push_back("settle");
    for (const auto& event : Stretch("done", 1, kBatch)) expected.push_back(event);
    for (const auto& event : Stretch("store", kBatch + 1, 40)) expected.push_back(event);
    expected.push_back("settle");
    for (const auto& event : Stretch("done", kBatch + 1, 40)) expected.push_back(event);
    for (const char* event : {"store 1", "settle", "done 1"}) expected.push_back(event);
    std::lock_guard guard(events.lock);
    EXPECT_EQ(events.log, expected);
}

// A queue that logs its stores and settles, with a gather pause far beyond the
// test's bounds and beyond the time since the machine started (the steady
// clock's zero): only a full round or the commit ends it.
struct GatheringQueue {
    Events events;
    Signal completed;
    COvtTransferOperationQueue queue{[this](const STSVRPL_OBJINFO& object, const char16_t*) {
                                         events.Add("store " + Utf16ToUtf8(object.path, 256));
                                         return 0u;
                                     },
                                     [this] { events.Add("settle"); }, [this] { completed.Raise(); },
                                     std::chrono::hours(24 * 365 * 10)};
    void Push(const std::string& path) {
        const std::u16string units(path.begin(), path.end());
        const STSVRPL_OBJINFO object{units.c_str(), nullptr, 1};
        queue.Push(nullptr, &object, u"/tmp/received", LogDone, &events);
    }
    // The first transfer after a quiet time, which must run at once (false when it does not),
    // then the second, with time enough for a worker that does not wait to take it alone.
    bool PushFirstThenSecond(const std::string& first, const std::string& second) {
        Push(first);
        if (!WaitForEvents(events, 3)) return false;
        Push(second);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return true;
    }
};

TEST(TransferQueue, TransfersThatKeepComingShareARoundAndTheFirstRunsAtOnce) {
    GatheringQueue gathering;
    ASSERT_TRUE(gathering.PushFirstThenSecond("1", "2"))
        << "the first transfer after a quiet time waits for nothing";
    gathering.Push("3");
    gathering.queue.Commit();
    ASSERT_TRUE(gathering.completed.Wait());
    std::lock_guard guard(gathering.events.lock);
    EXPECT_EQ(gathering.events.log, (std::vector<std::string>{"store 1", "settle", "done 1", "store 2",
                                                              "store 3", "settle", "done 2", "done 3"}));
}

// While the worker gathers a round, the transfers that come do not wake it
// one by one, but the one that makes the round full does: the round starts
// then, not at the pause's end.
TEST(TransferQueue, ARoundThatFillsWhileTheWorkerGathersStartsAtOnce) {
    constexpr std::size_t kRound = COvtTransferOperationQueue::kMostUnsettled;
    GatheringQueue gathering;
    // The second begins the round that the rest fill.
    ASSERT_TRUE(gathering.PushFirstThenSecond("0", "1"))
        << "the first transfer after a quiet time waits for nothing";
    for (std::size_t n = 2; n <= kRound; ++n) gathering.Push(std::to_string(n));
    // A round of all of them, settled once, without the commit that would end the pause.
    ASSERT_TRUE(WaitForEvents(gathering.events, 3 + 2 * kRound + 1)) << "the full round waited for its pause";
    gathering.queue.Commit();
    ASSERT_TRUE(gathering.completed.Wait());
}

}  // namespace
}  // namespace ovt
