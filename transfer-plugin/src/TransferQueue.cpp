#include "TransferQueue.h"

#include <chrono>

namespace ovt {
namespace {

constexpr std::size_t kMaxTextUnits = 32768;
constexpr std::chrono::milliseconds kHandOverPause{100};

std::optional<std::u16string> CopyOf(const char16_t* text) {
    if (text == nullptr || text[0] == 0) return std::nullopt;
    std::size_t length = 0;
    while (length < kMaxTextUnits && text[length] != 0) ++length;
    return std::u16string(text, length);
}

}  // namespace

STSVRPL_OBJINFO TransferOperation::Record() const {
    return STSVRPL_OBJINFO{objectPath.c_str(), captureDate ? captureDate->c_str() : nullptr, size};
}

COvtTransferOperationQueue::COvtTransferOperationQueue(Store store, std::function<void()> completeCommit)
    : store_(std::move(store)), completeCommit_(std::move(completeCommit)), worker_([this] { Work(); }) {}

COvtTransferOperationQueue::~COvtTransferOperationQueue() {
    {
        orvel::MutexLock guard(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

void COvtTransferOperationQueue::Push(STSVRPL_PLUGIN* plugin, const STSVRPL_OBJINFO* object,
                                      const char16_t* tempPath, STSVRPL_OBJECT_CALLBACK callback,
                                      void* context) {
    TransferOperation operation;
    operation.plugin = plugin;
    if (object != nullptr) {
        operation.objectPath = CopyOf(object->path).value_or(u"");
        operation.captureDate = CopyOf(object->captureDate);
        operation.size = object->size;
    }
    operation.tempPath = CopyOf(tempPath);
    operation.callback = callback;
    operation.context = context;
    {
        orvel::MutexLock guard(lock_);
        operations_.push_back(std::move(operation));
    }
    wake_.notify_one();
}

void COvtTransferOperationQueue::Commit() {
    {
        orvel::MutexLock guard(lock_);
        committed_ = true;
    }
    wake_.notify_one();
}

void COvtTransferOperationQueue::Work() {
    orvel::MutexLock guard(lock_);
    for (;;) {
        if (!operations_.empty()) {
            TransferOperation operation = std::move(operations_.front());
            operations_.pop_front();
            guard.unlock();
            const STSVRPL_OBJINFO record = operation.Record();
            uint32_t result = STSVRPL_NOT_STORED;
            try {
                result = store_(record, operation.TempPath());
            } catch (...) {
                // A failed allocation or thread start in one store must not end
                // the host: the picture stays with it as not stored.
            }
            if (operation.callback) {
                operation.callback(operation.plugin, &record, operation.TempPath(), result,
                                   operation.context);
            }
            guard.lock();
            continue;
        }
        if (committed_) {
            committed_ = false;
            if (stopping_) continue;  // the session ended: nobody waits for it any more
            guard.unlock();
            bool handedOver = true;
            try {
                completeCommit_();
            } catch (...) {
                handedOver = false;  // a failed allocation while handing it to the host's loop
            }
            guard.lock();
            if (!handedOver) {
                // The host waits for this completion without bound: it is handed over
                // again after a pause, once what was queued meanwhile has run.
                committed_ = true;
                wake_.wait_for(guard.native(), kHandOverPause,
                               [this]() ORVEL_REQUIRES(lock_) { return stopping_ || !operations_.empty(); });
            }
            continue;
        }
        if (stopping_) return;
        wake_.wait(guard.native());
    }
}

}  // namespace ovt
