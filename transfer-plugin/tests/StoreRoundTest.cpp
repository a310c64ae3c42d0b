// A round of stores: they enter in their order, overlap only while they sync,
// and choose names in their order.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "StoreRound.h"

namespace ovt {
namespace {

// Lets `count` callers through once all of them have arrived; false when
// they did not within 20 seconds (syncs that never overlapped).
class Meeting {
public:
    explicit Meeting(std::size_t count) : count_(count) {}
    bool Arrive() {
        std::unique_lock guard(lock_);
        ++arrived_;
        changed_.notify_all();
        return changed_.wait_for(guard, std::chrono::seconds(20), [&] { return arrived_ >= count_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::size_t arrived_ = 0;
    const std::size_t count_;
};

// Runs `store(index)` for each index on a thread of its own, as the queue does.
template <typename Store>
void RunRound(std::size_t stores, Store store) {
    StoreRound round(stores);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < stores; ++index)
        threads.emplace_back([&, index] { round.Run(index, [&] { store(index); }); });
    for (std::thread& thread : threads) thread.join();
}

TEST(StoreRound, StoresEnterInOrderOverlapOnlyInTheirSyncsAndNameInOrder) {
    constexpr std::size_t kStores = 6;
    Meeting allSyncing(kStores);
    std::vector<std::string> log;  // written only with the turn held
    int inside = 0;
    int mostInside = 0;
    std::vector<bool> met(kStores, false);
    RunRound(kStores, [&](std::size_t index) {
        ++inside;
        mostInside = std::max(mostInside, inside);
        log.push_back("enter " + std::to_string(index));
        --inside;
        // Every store is in its sync at once, or none gets out of it.
        met[index] = SyncLettingOthersOn([&] { return allSyncing.Arrive() ? 0 : -1; }) == 0;
        // The later stores are held back from naming: the first comes last out of its sync here.
        WaitForEarlierNames();
        ++inside;
        mostInside = std::max(mostInside, inside);
        log.push_back("name " + std::to_string(index));
        --inside;
        NameChosen();
    });
    EXPECT_EQ(met, std::vector<bool>(kStores, true)) << "the syncs of a round overlap";
    EXPECT_EQ(mostInside, 1) << "outside its syncs one store runs at a time";
    std::vector<std::string> expected;
    for (std::size_t index = 0; index < kStores; ++index)
        expected.push_back("enter " + std::to_string(index));
    for (std::size_t index = 0; index < kStores; ++index) expected.push_back("name " + std::to_string(index));
    EXPECT_EQ(log, expected);
}

// A store that synced after choosing its name (the copy road's mark of where
// its picture is about to be named) holds up no later store's choice: the
// syncs that follow the choices of a round go side by side too.
TEST(StoreRound, SyncsAfterTheNamesAreChosenGoSideBySide) {
    constexpr std::size_t kStores = 5;
    Meeting allSyncing(kStores);
    std::vector<std::size_t> named;  // written only with the turn held
    std::vector<bool> met(kStores, false);
    RunRound(kStores, [&](std::size_t index) {
        WaitForEarlierNames();
        named.push_back(index);
        NameChosen();
        met[index] = SyncLettingOthersOn([&] { return allSyncing.Arrive() ? 0 : -1; }) == 0;
    });
    EXPECT_EQ(named, (std::vector<std::size_t>{0, 1, 2, 3, 4})) << "names in queue order";
    EXPECT_EQ(met, std::vector<bool>(kStores, true)) << "every store's sync after its name overlapped";
}

TEST(StoreRound, ASyncBeginsOnlyOnceNoStoreOfTheRoundCanRun) {
    // What each store does after it entered: some sync, some wait for the
    // stores before them, one does both; all must come through.
    struct Store {
        bool syncs;
        bool waitsForEarlier;
    };
    const std::vector<Store> stores = {{true, false}, {false, true}, {true, false}, {true, true}};
    std::mutex lock;
    std::vector<std::string> log;
    auto add = [&](const std::string& event) {
        std::lock_guard guard(lock);
        log.push_back(event);
    };
    RunRound(stores.size(), [&](std::size_t index) {
        // Time enough for an earlier store's sync to begin meanwhile, if it did not wait.
        if (index > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        add("enter " + std::to_string(index));
        if (stores[index].syncs)
            SyncLettingOthersOn([&] {
                add("sync " + std::to_string(index));
                return 0;
            });
        if (stores[index].waitsForEarlier) WaitForEarlierNames();
    });
    ASSERT_EQ(log.size(), 7u);
    for (std::size_t index = 0; index < stores.size(); ++index)
        EXPECT_EQ(log[index], "enter " + std::to_string(index)) << "no sync before every store entered";
}

TEST(StoreRound, AStoreThatThrowsHoldsUpNoStoreAfterIt) {
    std::vector<std::size_t> named;
    int thrown = 0;
    StoreRound round(3);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < 3; ++index) {
        threads.emplace_back([&, index] {
            try {
                round.Run(index, [&] {
                    if (index == 0) throw std::runtime_error("no room to allocate");
                    WaitForEarlierNames();
                    named.push_back(index);
                    NameChosen();
                });
            } catch (const std::runtime_error&) {
                ++thrown;  // after Run: its turn is given back
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(thrown, 1);
    EXPECT_EQ(named, (std::vector<std::size_t>{1, 2}));
}

TEST(StoreRound, OutsideARoundASyncRunsAndNothingWaits) {
    errno = 0;
    EXPECT_EQ(SyncLettingOthersOn([] {
                  errno = EIO;
                  return -1;
              }),
              -1);
    EXPECT_EQ(errno, EIO) << "the sync's errno is the caller's";
    WaitForEarlierNames();
    NameChosen();
}

}  // namespace
}  // namespace ovt
