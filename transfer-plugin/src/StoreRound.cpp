#include "StoreRound.h"

#include <cerrno>

namespace ovt {
namespace {

struct Current {
    StoreRound* round;
    std::size_t index;
};

thread_local Current* t_current = nullptr;

}  // namespace

bool StoreRound::SomeStoreCanRun() const {
    if (turnTaken_ || wantingTheTurn_ > 0 || entered_ < stores_) return true;
    for (std::size_t index = 0; index < stores_ && index <= finishedFromFirst_; ++index)
        if (waitingForEarlier_[index]) return true;
    return false;
}

void StoreRound::TakeTurn(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [&] { return !turnTaken_; });
    turnTaken_ = true;
}

void StoreRound::GiveTurn() {
    turnTaken_ = false;
    changed_.notify_all();
}

void StoreRound::EndBefore(std::size_t stores) {
    std::lock_guard lock(lock_);
    if (stores < stores_) stores_ = stores;
    changed_.notify_all();
}

void StoreRound::Run(std::size_t index, const std::function<void()>& store) {
    std::unique_lock lock(lock_);
    if (index >= stores_) return;
    changed_.wait(lock, [&] { return entered_ == index && !turnTaken_; });
    ++entered_;
    turnTaken_ = true;
    lock.unlock();
    Current here{this, index};
    t_current = &here;
    // A store that throws still returns: the stores after it must not wait for it forever.
    auto finish = [&] {
        t_current = nullptr;
        lock.lock();
        finished_[index] = true;
        while (finishedFromFirst_ < stores_ && finished_[finishedFromFirst_]) ++finishedFromFirst_;
        GiveTurn();
    };
    try {
        store();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

int SyncLettingOthersOn(const std::function<int()>& sync) {
    Current* current = t_current;
    if (current == nullptr) return sync();
    StoreRound& round = *current->round;
    std::unique_lock lock(round.lock_);
    const std::size_t ticket = ++round.syncsAsked_;
    round.GiveTurn();
    round.changed_.wait(lock, [&] { return round.syncsLetGo_ >= ticket || !round.SomeStoreCanRun(); });
    // Every sync waiting now goes, even if one of them is back before the others woke: they overlap.
    if (round.syncsLetGo_ < round.syncsAsked_) {
        round.syncsLetGo_ = round.syncsAsked_;
        round.changed_.notify_all();
    }
    lock.unlock();
    const int result = sync();
    const int error = errno;
    lock.lock();
    ++round.wantingTheTurn_;
    round.TakeTurn(lock);
    --round.wantingTheTurn_;
    errno = error;
    return result;
}

void WaitForEarlierStores() {
    Current* current = t_current;
    if (current == nullptr) return;
    StoreRound& round = *current->round;
    std::unique_lock lock(round.lock_);
    if (round.finishedFromFirst_ >= current->index) return;
    round.waitingForEarlier_[current->index] = true;
    round.GiveTurn();
    round.changed_.wait(lock,
                        [&] { return round.finishedFromFirst_ >= current->index && !round.turnTaken_; });
    round.waitingForEarlier_[current->index] = false;
    round.turnTaken_ = true;
}

}  // namespace ovt
