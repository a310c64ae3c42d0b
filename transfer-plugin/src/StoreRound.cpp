#include "StoreRound.h"

#include <cerrno>

namespace ovt {
namespace {

struct Current {
    StoreRound* round;
    std::unique_lock<std::mutex>* turn;
    std::size_t index;
};

thread_local Current* t_current = nullptr;

}  // namespace

void StoreRound::Run(std::size_t index, const std::function<void()>& store) {
    if (index >= stores_) return;
    std::unique_lock turn(turn_);
    changed_.wait(turn, [&] { return entered_ == index; });
    ++entered_;
    changed_.notify_all();
    Current here{this, &turn, index};
    t_current = &here;
    // A store that throws still returns: the stores after it must not wait for it forever.
    auto finish = [&] {
        t_current = nullptr;
        finished_[index] = true;
        while (finishedFromFirst_ < stores_ && finished_[finishedFromFirst_]) ++finishedFromFirst_;
        changed_.notify_all();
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
    current->turn->unlock();
    const int result = sync();
    const int error = errno;
    current->turn->lock();
    errno = error;
    return result;
}

void WaitForEarlierStores() {
    Current* current = t_current;
    if (current == nullptr) return;
    StoreRound& round = *current->round;
    round.changed_.wait(*current->turn, [&] { return round.finishedFromFirst_ >= current->index; });
}

}  // namespace ovt
