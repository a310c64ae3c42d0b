/*
 * Passes one turn among the threads of a round. A thread that gives the turn up sets its own
 * phase, clears turnTaken_, calls HandOn to choose who goes on, then sleeps in AwaitPhase until
 * its phase is changed for it. Run leaves a thread-local pointer through which the free functions
 * find their round and store; all shared state changes under lock_.
 */
#include "StoreRound.h"

#include <cerrno>

namespace ovt {
namespace {

struct Current {
    StoreRound* round;
    std::size_t index;
};

// Points into Run's stack frame while its store runs; null elsewhere, where the free functions do
// without a round.
thread_local Current* t_current = nullptr;

}  // namespace

// The phase is set before the wake-up, so a thread that is not waiting yet still finds its grant.
void StoreRound::Grant(std::size_t index) {
    phase_[index] = Phase::Running;
    turnTaken_ = true;
    wake_[index].notify_one();
}

void StoreRound::HandOn() {
    if (turnTaken_) return;
    // A store back from its sync, then one whose earlier stores have all
    // chosen their names, then the next to enter.
    for (std::size_t index = 0; index < stores_; ++index) {
        if (phase_[index] == Phase::WantsTheTurn) return Grant(index);
    }
    // With stores 0 and 1 named, namedFromFirst_ is 2: store 2 may go on, store 3 may not.
    for (std::size_t index = 0; index < stores_ && index <= namedFromFirst_; ++index) {
        if (phase_[index] == Phase::WaitsForEarlier) return Grant(index);
    }
    // The store's thread may not have arrived yet; the turn is then held for it until its Run.
    if (entered_ < stores_) return Grant(entered_++);
    for (std::size_t index = 0; index < stores_; ++index) {
        if (phase_[index] == Phase::WaitsToSync) {
            phase_[index] = Phase::Syncing;
            wake_[index].notify_one();
        }
    }
}

void StoreRound::AwaitPhase(std::unique_lock<std::mutex>& lock, std::size_t index, Phase phase) {
    wake_[index].wait(lock, [&] { return phase_[index] == phase; });
}

void StoreRound::CountNamed() {
    // Stops at the first gap: with 0 and 2 named the count is 1, and once 1 is named it becomes 3.
    while (namedFromFirst_ < stores_ && (named_[namedFromFirst_] || phase_[namedFromFirst_] == Phase::Done))
        ++namedFromFirst_;
}

void StoreRound::EndBefore(std::size_t stores) {
    std::lock_guard lock(lock_);
    if (stores >= stores_) return;
    // The turn may have been handed to a store that never comes.
    for (std::size_t index = stores; index < stores_; ++index) {
        if (phase_[index] == Phase::Running) turnTaken_ = false;
    }
    stores_ = stores;
    if (entered_ > stores_) entered_ = stores_;
    // Stores waiting to sync may have been held up only by the ones now cut off.
    HandOn();
}

void StoreRound::Run(std::size_t index, const std::function<void()>& store) {
    std::unique_lock lock(lock_);
    if (index >= stores_) return;
    HandOn();
    AwaitPhase(lock, index, Phase::Running);
    // The store takes lock_ again itself when it syncs or names.
    lock.unlock();
    Current here{this, index};
    t_current = &here;
    // A store that throws still returns: the stores after it must not wait for it forever.
    auto finish = [&] {
        t_current = nullptr;
        lock.lock();
        phase_[index] = Phase::Done;
        CountNamed();
        turnTaken_ = false;
        HandOn();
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
    const std::size_t index = current->index;
    std::unique_lock lock(round.lock_);
    round.phase_[index] = StoreRound::Phase::WaitsToSync;
    round.turnTaken_ = false;
    round.HandOn();
    round.AwaitPhase(lock, index, StoreRound::Phase::Syncing);
    lock.unlock();
    const int result = sync();
    // Taken before the locking and waiting below, which may change errno.
    const int error = errno;
    lock.lock();
    round.phase_[index] = StoreRound::Phase::WantsTheTurn;
    round.HandOn();
    round.AwaitPhase(lock, index, StoreRound::Phase::Running);
    errno = error;
    return result;
}

void WaitForEarlierNames() {
    Current* current = t_current;
    if (current == nullptr) return;
    StoreRound& round = *current->round;
    const std::size_t index = current->index;
    std::unique_lock lock(round.lock_);
    if (round.namedFromFirst_ >= index) return;
    round.phase_[index] = StoreRound::Phase::WaitsForEarlier;
    round.turnTaken_ = false;
    round.HandOn();
    round.AwaitPhase(lock, index, StoreRound::Phase::Running);
}

void NameChosen() {
    Current* current = t_current;
    if (current == nullptr) return;
    StoreRound& round = *current->round;
    std::lock_guard lock(round.lock_);
    round.named_[current->index] = true;
    // The caller keeps the turn, so a store this lets go on is granted it at a later HandOn.
    round.CountNamed();
}

}  // namespace ovt
