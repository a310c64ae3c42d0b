// Transfers are stored first in first out by a worker of the plug-in's own,
// so that the host's TransferObject returns at once. The transfers waiting
// when the worker looks make a round (StoreRound.h): they overlap only while
// each waits for the disk, and name their pictures in queue order. While
// transfers keep coming, the worker waits up to kGatherPause for a round to
// fill, so that its syncs are shared by more pictures. The
// callbacks of the transfers that ran come in their order once what they
// stored is made durable (the settle step): once for all the rounds that ran
// while more waited, up to kMostUnsettled transfers, so that a busy queue
// pays for one sync where an idle one pays for each. A commit's completion
// runs on the worker once every transfer queued before it has run and been
// reported; one that throws is tried again until it goes through or the
// queue ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <Ptpipstorage/StorageServerPlugin.h>
#include <orvel/mutex.h>

namespace ovt {

// One queued transfer with its own copies of the host's texts.
struct TransferOperation {
    STSVRPL_PLUGIN* plugin = nullptr;
    std::u16string objectPath;
    std::optional<std::u16string> captureDate;  // none for an absent or empty date
    uint32_t size = 0;
    std::optional<std::u16string> tempPath;
    STSVRPL_OBJECT_CALLBACK callback = nullptr;
    void* context = nullptr;

    // The record handed to the store and the callback, pointing into the copies.
    STSVRPL_OBJINFO Record() const;
    const char16_t* TempPath() const { return tempPath ? tempPath->c_str() : nullptr; }
};

class COvtTransferOperationQueue {
public:
    // Stores one object and gives the store result (0 stored, 3 not stored).
    // One that throws counts as not stored; the queue goes on.
    using Store = std::function<uint32_t(const STSVRPL_OBJINFO& object, const char16_t* tempPath)>;

    // Makes durable what the stores since its last call stored, before their
    // callbacks tell the host; one that throws is taken as done.
    using Settle = std::function<void()>;
    // How many stores may run before the settle step, while more wait (and
    // how many one round may hold).
    static constexpr std::size_t kMostUnsettled = 32;
    // How long a round waits for more transfers while they keep coming (one
    // came within this time of the last round's end): long enough for a few
    // pictures of a camera sending a burst, short beside what a person notices.
    static constexpr std::chrono::milliseconds kGatherPause{20};

    // Starts the worker.
    COvtTransferOperationQueue(Store store, Settle settle, std::function<void()> completeCommit,
                               std::chrono::milliseconds gatherPause = kGatherPause);
    // Runs what is queued (with its callbacks) and ends the worker; a commit
    // whose completion was not yet sent gets none.
    ~COvtTransferOperationQueue();
    COvtTransferOperationQueue(const COvtTransferOperationQueue&) = delete;
    COvtTransferOperationQueue& operator=(const COvtTransferOperationQueue&) = delete;

    void Push(STSVRPL_PLUGIN* plugin, const STSVRPL_OBJINFO* object, const char16_t* tempPath,
              STSVRPL_OBJECT_CALLBACK callback, void* context);
    void Commit();

private:
    struct Ran {
        TransferOperation operation;
        uint32_t result;
    };
    void Work();
    // Stores a round of transfers side by side and adds them to what ran.
    void RunRound(std::vector<TransferOperation>& round, std::vector<Ran>& ran);
    // Worker only, reserved for a round at its start: a round allocates nothing.
    std::vector<uint32_t> results_;
    std::vector<std::thread> threads_;
    // Settles and sends the callbacks of what ran, in its order.
    void Report(std::vector<Ran>& ran);

    const Store store_;
    const Settle settle_;
    const std::function<void()> completeCommit_;
    const std::chrono::milliseconds gatherPause_;
    orvel::Mutex lock_;
    std::condition_variable wake_;
    std::deque<TransferOperation> operations_ ORVEL_GUARDED_BY(lock_);
    bool committed_ ORVEL_GUARDED_BY(lock_) = false;
    bool stopping_ ORVEL_GUARDED_BY(lock_) = false;
    // A transfer queued wakes the worker once this many wait: one, but while the
    // worker gathers a round, as many as make it full (waking a thread costs the
    // session's thread more than queueing it).
    std::size_t wakeWhenQueued_ ORVEL_GUARDED_BY(lock_) = 1;
    std::thread worker_;
};

}  // namespace ovt
