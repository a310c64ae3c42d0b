// The stores of one round run on threads of their own, but only one of them
// runs the plug-in's code at a time (the one holding the round's turn); the
// others wait for the turn, for a sync or for earlier stores. A sync begins
// only once no store of the round can run, so that the syncs of the round
// reach the disk together (a journal commits them at once, a disk flushes
// its cache once for them) while nothing else of the plug-in runs side by
// side. The stores enter in queue order and name their pictures in it.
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
    // Every store of the round runs on a thread of its own (a sync waits for
    // the stores yet to enter).
    void Run(std::size_t index, const std::function<void()>& store);
    // The round ends with the stores before `stores` (those whose threads
    // started); the others are not run in it.
    void EndBefore(std::size_t stores);

private:
    friend int SyncLettingOthersOn(const std::function<int()>& sync);
    friend void WaitForEarlierStores();

    // With lock_ held.
    bool SomeStoreCanRun() const;
    void TakeTurn(std::unique_lock<std::mutex>& lock);
    void GiveTurn();

    std::mutex lock_;
    std::condition_variable changed_;
    bool turnTaken_ = false;
    std::size_t entered_ = 0;
    std::size_t stores_;
    std::size_t wantingTheTurn_ = 0;     // back from a sync
    std::size_t syncsAsked_ = 0;         // the syncs asked for so far, numbered from 1
    std::size_t syncsLetGo_ = 0;         // the syncs up to this number may begin
    std::size_t finishedFromFirst_ = 0;  // how many, from the first on, have returned
    std::bitset<kMostStores> finished_;
    std::bitset<kMostStores> waitingForEarlier_;
};

// Runs an fsync or fdatasync and gives its result (errno kept); inside a
// round it waits until no other store can run, and they go on meanwhile.
int SyncLettingOthersOn(const std::function<int()>& sync);

// Inside a round: waits until every earlier store of the round has returned,
// so that names are chosen in queue order. Outside a round it returns at once.
void WaitForEarlierStores();

}  // namespace ovt
