// Transfers run one at a time, first in first out, on a worker thread of the
// plug-in's own, so that the host's TransferObject returns at once. A commit's
// completion runs on the worker once every transfer queued before it has run;
// one that throws is tried again until it goes through or the queue ends.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <thread>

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

    // Starts the worker.
    COvtTransferOperationQueue(Store store, std::function<void()> completeCommit);
    // Runs what is queued (with its callbacks) and ends the worker; a commit
    // whose completion was not yet sent gets none.
    ~COvtTransferOperationQueue();
    COvtTransferOperationQueue(const COvtTransferOperationQueue&) = delete;
    COvtTransferOperationQueue& operator=(const COvtTransferOperationQueue&) = delete;

    void Push(STSVRPL_PLUGIN* plugin, const STSVRPL_OBJINFO* object, const char16_t* tempPath,
              STSVRPL_OBJECT_CALLBACK callback, void* context);
    void Commit();

private:
    void Work();

    const Store store_;
    const std::function<void()> completeCommit_;
    orvel::Mutex lock_;
    std::condition_variable wake_;
    std::deque<TransferOperation> operations_ ORVEL_GUARDED_BY(lock_);
    bool committed_ ORVEL_GUARDED_BY(lock_) = false;
    bool stopping_ ORVEL_GUARDED_BY(lock_) = false;
    std::thread worker_;
};

}  // namespace ovt
