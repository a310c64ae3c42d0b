// The stores of one round run on threads of their own, but only one of them
// runs the plug-in's code at a time: each holds the round's turn except while
// it waits for the disk, so that the syncs of several pictures reach the disk
// together (a journal commits them at once) while nothing else of the plug-in
// runs side by side. They enter in queue order and name their pictures in it.
#pragma once

#include <bitset>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace ovt {

class StoreRound {
public:
    // At most kMostStores; made without an allocation.
    static constexpr std::size_t kMostStores = 64;
    explicit StoreRound(std::size_t stores) : stores_(stores < kMostStores ? stores : kMostStores) {}
    StoreRound(const StoreRound&) = delete;
    StoreRound& operator=(const StoreRound&) = delete;

    // Runs `store` as the round's store number `index` (0 first) on the
    // calling thread, once every store before it has entered, holding the turn.
    void Run(std::size_t index, const std::function<void()>& store);

private:
    friend int SyncLettingOthersOn(const std::function<int()>& sync);
    friend void WaitForEarlierStores();

    std::mutex turn_;
    std::condition_variable changed_;
    std::size_t entered_ = 0;
    const std::size_t stores_;
    std::size_t finishedFromFirst_ = 0;  // how many, from the first on, have returned
    std::bitset<kMostStores> finished_;
};

// Runs an fsync or fdatasync and gives its result (errno kept); inside a
// round the other stores go on meanwhile.
int SyncLettingOthersOn(const std::function<int()>& sync);

// Inside a round: waits until every earlier store of the round has returned,
// so that names are chosen in queue order. Outside a round it returns at once.
void WaitForEarlierStores();

}  // namespace ovt
