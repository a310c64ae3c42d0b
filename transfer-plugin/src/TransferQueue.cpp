#include "TransferQueue.h"

#include <chrono>
#include <thread>

#include "StoreRound.h"

namespace ovt {
namespace {

constexpr std::size_t kMaxTextUnits = 32768;
static_assert(COvtTransferOperationQueue::kMostUnsettled <= StoreRound::kMostStores);
constexpr std::chrono::milliseconds kHandOverPause{100};
using Clock = std::chrono::steady_clock;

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

COvtTransferOperationQueue::COvtTransferOperationQueue(Store store, Settle settle,
                                                       std::function<void()> completeCommit,
                                                       std::chrono::milliseconds gatherPause)
    : store_(std::move(store)),
      settle_(std::move(settle)),
      completeCommit_(std::move(completeCommit)),
      gatherPause_(gatherPause),
      worker_([this] { Work(); }) {}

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
    bool wake = false;
    {
        orvel::MutexLock guard(lock_);
        operations_.push_back(std::move(operation));
        wake = operations_.size() >= wakeWhenQueued_;
    }
    if (wake) wake_.notify_one();
}

void COvtTransferOperationQueue::Commit() {
    {
        orvel::MutexLock guard(lock_);
        committed_ = true;
    }
    wake_.notify_one();
}

void COvtTransferOperationQueue::Report(std::vector<Ran>& ran) {
    try {
        if (settle_) settle_();
    } catch (...) {
        // A failed allocation: the stores stand as they are.
    }
    for (const Ran& done : ran) {
        if (!done.operation.callback) continue;
        const STSVRPL_OBJINFO record = done.operation.Record();
        done.operation.callback(done.operation.plugin, &record, done.operation.TempPath(), done.result,
                                done.operation.context);
    }
    ran.clear();
}

void COvtTransferOperationQueue::RunRound(std::vector<TransferOperation>& round, std::vector<Ran>& ran) {
    StoreRound turns(round.size());
    std::vector<uint32_t>& results = results_;
    results.assign(round.size(), STSVRPL_NOT_STORED);
    auto storeOne = [&](std::size_t index) {
        try {
            results[index] = store_(round[index].Record(), round[index].TempPath());
        } catch (...) {
            // A failed allocation or thread start in one store must not end
            // the host: the picture stays with it as not stored.
        }
    };
    auto store = [&](std::size_t index) { turns.Run(index, [&] { storeOne(index); }); };
    std::vector<std::thread>& threads = threads_;
    std::size_t started = 0;
    for (; started < round.size(); ++started) {
        try {
            threads.emplace_back(store, started);
        } catch (...) {
            break;
        }
    }
    turns.EndBefore(started);
    for (std::thread& thread : threads) thread.join();
    threads.clear();
    // No thread to be had for these: stored here, one by one, after the round.
    for (std::size_t index = started; index < round.size(); ++index) storeOne(index);
    for (std::size_t index = 0; index < round.size(); ++index)
        ran.push_back({std::move(round[index]), results[index]});
}

void COvtTransferOperationQueue::Work() {
    std::vector<Ran> ran;
    ran.reserve(kMostUnsettled);
    std::vector<TransferOperation> round;
    round.reserve(kMostUnsettled);
    results_.reserve(kMostUnsettled);
    threads_.reserve(kMostUnsettled);
    std::optional<Clock::time_point> lastRoundEnd;  // none before the first round
    orvel::MutexLock guard(lock_);
    for (;;) {
        if (!operations_.empty() && ran.size() < kMostUnsettled) {
            // While transfers keep coming, a round waits a moment for more, so that
            // several pictures share each sync; a first transfer runs at once.
            if (lastRoundEnd && Clock::now() - *lastRoundEnd < gatherPause_) {
                wakeWhenQueued_ = kMostUnsettled - ran.size();
                wake_.wait_for(guard.native(), gatherPause_, [&]() ORVEL_REQUIRES(lock_) {
                    return stopping_ || committed_ || operations_.size() + ran.size() >= kMostUnsettled;
                });
                wakeWhenQueued_ = 1;
            }
            while (!operations_.empty() && ran.size() + round.size() < kMostUnsettled) {
                round.push_back(std::move(operations_.front()));
                operations_.pop_front();
            }
            guard.unlock();
            RunRound(round, ran);
            round.clear();
            lastRoundEnd = Clock::now();
            guard.lock();
            continue;
        }
        if (!ran.empty()) {
            guard.unlock();
            Report(ran);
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
