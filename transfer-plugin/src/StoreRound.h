// The stores of one round run on threads of their own, but only one of them
// runs the plug-in's code at a time (the one holding the round's turn); the
// others wait for the turn, for a sync or for earlier stores. A sync begins
// only once no store of the round can run, so that the syncs of the round
// reach the disk together (a journal commits them at once, a disk flushes
// its cache once for them) while nothing else of the plug-in runs side by
// side. The stores enter in queue order and choose their pictures' names in
// it; a store's sync after its choice holds up no later store's. The turn is
// handed from store to store: each change wakes only the thread it lets go
// on.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
    friend void WaitForEarlierNames();
    friend void NameChosen();

    enum class Phase : uint8_t {
        NotEntered,
        Running,
        WantsTheTurn,
        WaitsToSync,
        Syncing,
        WaitsForEarlier,
        Done
    };

    // With lock_ held, whenever the turn is free: hands it to a store that can
    // run, or else lets every store waiting to sync begin.
    void HandOn();
    void Grant(std::size_t index);
    // With lock_ held: waits until the store's phase is `phase`.
    void AwaitPhase(std::unique_lock<std::mutex>& lock, std::size_t index, Phase phase);
    // With lock_ held: counts the stores, from the first on, that chose a name or returned.
    void CountNamed();

    std::mutex lock_;
    std::array<std::condition_variable, kMostStores> wake_;
    std::array<Phase, kMostStores> phase_{};
    std::array<bool, kMostStores> named_{};
    bool turnTaken_ = false;
    std::size_t entered_ = 0;
    std::size_t stores_;
    std::size_t namedFromFirst_ = 0;  // how many, from the first on, chose a name or returned
};

// Runs an fsync or fdatasync and gives its result (errno kept); inside a
// round it waits until no other store can run, and they go on meanwhile.
int SyncLettingOthersOn(const std::function<int()>& sync);

// Inside a round: waits until every earlier store of the round has chosen its
// name (NameChosen) or returned, so that names are chosen in queue order.
// Outside a round it returns at once.
void WaitForEarlierNames();
// Inside a round: the calling store has chosen its name; the next may choose
// its own while this one goes on.
void NameChosen();

}  // namespace ovt
