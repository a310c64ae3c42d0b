// Tiles of a cache-mode-1 image are destroyed by evictions on other threads while tiles are
// looked up: a tile handed out must stay alive until its reference is given back (run it
// under AddressSanitizer).
#include "PeltaTestSupport.h"

#include <atomic>
#include <thread>

namespace {

using namespace pelta_test;

TEST(PeltaStress, GetTileWhileOtherThreadsEvict) {
    TempFolder folder;
    Released<IPeltaManager> manager(MakeManager(folder, 0, 4096));
    Released<IPeltaImage> image(MakeImage(manager.get(), 1, 0x08020001, 64 * 8, 64 * 8));
    constexpr int kRounds = 20000;
    std::atomic<int> failures{0};
    // Each reader writes to a half of the tile of its own: a lock of a tile's data pins it, and
    // two holders of one tile share its bytes.
    auto reader = [&](unsigned int seed, int half) {
        for (int round = 0; round < kRounds; ++round) {
            seed = seed * 1103515245u + 12345u;
            const int column = static_cast<int>(seed >> 8) % 8;
            const int row = static_cast<int>(seed >> 16) % 8;
            IPeltaTile* tile = nullptr;
            if (!Entries(image->GetTile(&tile, column, row)).empty() || !tile) {
                ++failures;
                continue;
            }
            if (tile->GetKey().number != static_cast<std::uint64_t>(row * 8 + column + 1)) ++failures;
            void* data = nullptr;
            if (Entries(tile->LockData(&data, nullptr)).empty() && data) {
                static_cast<std::uint8_t*>(data)[half * 2048 + round % 2048] =
                    static_cast<std::uint8_t>(round);
                Entries(tile->UnlockData());
            } else {
                ++failures;
            }
            tile->Release();
        }
    };
    auto evictor = [&] {
        for (int round = 0; round < kRounds; ++round) {
            int count = 4;
            Entries(manager->FreeBlocks(&count));  // 1005 when every tile is held: fine
        }
    };
    std::vector<std::thread> threads;
    threads.emplace_back(reader, 1u, 0);
    threads.emplace_back(reader, 7u, 1);
    threads.emplace_back(evictor);
    threads.emplace_back(evictor);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
