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
        [&](const STSVRPL_OBJINFO& object, const char16_t* path) { return store(object, path); },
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
    COvtTransferOperationQueue queue([](const STSVRPL_OBJINFO&, const char16_t*) { return 0u; },
                                     [&] { completed.Raise(); });
    queue.Commit();
    EXPECT_TRUE(completed.Wait());
}

}  // namespace
}  // namespace ovt
