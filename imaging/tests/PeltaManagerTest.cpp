// The manager: its factory, its budget in blocks, victims, reserve and host allocators.
#include "PeltaTestSupport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <fstream>
#include <map>
#include <thread>

namespace {

using namespace pelta_test;
using pelta::CPeltaManager;

// Exercises the manager through its public interface and reads counters such as the block limit
// and the resident count through Inside. A manager is created in a temporary folder, tiles of
// small images are touched, locked or written to make it hand out blocks, and blocks are then
// taken back by budget pressure, FreeBlocks or the reserve. Results are judged from returned error
// chains, where an empty list means success, and from the numbered messages an observer records.
// Locals are declared as folder, manager, image, so that images go before their manager and the
// manager before the folder with its swap file.
TEST(PeltaFactory, MajorVersionTenIsAcceptedWhateverTheLowBits) {
    TempFolder folder;
    // The major version is what stands above the low 20 bits: 0x00A00A02 >> 20 and 0x00AFFFFF >>
    // 20 both give 10, while 0x00900A02 gives 9 and 0x00B00A02 gives 11.
    const struct {
        unsigned int version;
        bool accepted;
    } cases[] = {
        {0x00A00A02, true}, {0x00A00000, true}, {0x00AFFFFF, true}, {0x00900A02, false}, {0x00B00A02, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // A marker that is neither null nor a real object. A refused call has to leave it as it
        // was, which a null start value could not distinguish from being reset to null.
        IPeltaManager* manager = reinterpret_cast<IPeltaManager*>(0x1);
        const auto failure = Entries(IPeltaManager::_CreatePeltaManager(
            c.version, &manager, PathRecord((folder / "swap").string()), 1, 65536, 0));
        if (c.accepted) {
            EXPECT_TRUE(failure.empty());
            EXPECT_EQ(manager->GetVersion(), c.version);  // the version asked for, not the library's
            manager->Release();
        } else {
            EXPECT_EQ(failure, LibraryCode(kPeltaCodeWrongVersion));
            EXPECT_EQ(manager, reinterpret_cast<IPeltaManager*>(0x1));
        }
    }
    // The library reports one fixed version, whatever versions the managers above were asked for.
    EXPECT_EQ(IPeltaManager::GetPeltaVersion(), 0x00A00A02u);
}

TEST(PeltaFactory, SwapPathInAMissingFolderStillHandsOutAWorkingManager) {
    TempFolder folder;
    IPeltaManager* manager = nullptr;
    // An error and a result can come back together: the chain holds ENOENT from the swap path, yet
    // the pointer is set. A caller that treats a non-empty chain as "no manager" would leak it.
    const auto failure = Entries(IPeltaManager::_CreatePeltaManager(
        IPeltaManager::kVersion, &manager, PathRecord((folder / "missing/swap").string()), 1, 4096, 0));
    EXPECT_EQ(failure, (std::vector<ChainEntry>{{IPeltaError::kKindSystem, ENOENT}}));
    ASSERT_NE(manager, nullptr);
    Released<IPeltaManager> held(manager);
    // The whole 10 x 10 image fits in one block of memory, so setting a pixel works without a
    // usable swap file.
    Released<IPeltaImage> image(MakeImage(manager, 0, kGray8, 10, 10));
    PeltaPixel pixel{};
    pixel.value.bytes[0] = 7;
    EXPECT_TRUE(Entries(image->SetPixel(&pixel, 3, 3)).empty());
}

TEST(PeltaFactory, AnExistingSwapFileIsEmptiedAndTheManagerDeletesIt) {
    TempFolder folder;
    const std::string path = (folder / "swap.dat").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the manager opens it.
    std::ofstream(path) << "old contents";
    {
        // The inner scope releases the manager before the last check, since the file exists for as
        // long as the manager does.
        Released<IPeltaManager> manager(MakeManager(folder, 1, 4096, 0, "swap.dat"));
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Unlike a bad swap path, a bad block size yields no manager at all: the pointer stays null and
// there is nothing to release.
TEST(PeltaFactory, BlockSizesThatHoldNothingAreRefused) {
    TempFolder folder;
    for (int blockSize : {0, -1, INT_MIN}) {
        SCOPED_TRACE(blockSize);
        IPeltaManager* manager = nullptr;
        EXPECT_EQ(
            Entries(IPeltaManager::_CreatePeltaManager(
                IPeltaManager::kVersion, &manager, PathRecord((folder / "swap").string()), 1, blockSize, 0)),
            LibraryCode(kPeltaCodeBadArgument));
        EXPECT_EQ(manager, nullptr);
    }
}

// The limit is the budget in bytes divided by the block size, rounded down and capped at INT_MAX.
// 1 MiB in blocks of 1000000 bytes gives 1; 4096 MiB is 2^32 bytes, which in blocks of 65536 gives
// 65536 and in blocks of 1 byte exceeds an int and is capped.
TEST(PeltaFactory, LimitIsTheBudgetInBlocksComputedWithoutWrapping) {
    TempFolder folder;
    const struct {
        unsigned int budgetMiB;
        int blockSize;
        int limit;
    } cases[] = {
        {1, 65536, 16},        {1, 1000000, 1},
        {0, 4096, 0},          {4096, 65536, 65536},
        {4096, 1048576, 4096},  // wrapped to 0 blocks in 32 bits
        {4096, 1, INT_MAX},    {UINT_MAX, 65536, INT_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.budgetMiB) + " MiB in blocks of " + std::to_string(c.blockSize));
        Released<IPeltaManager> manager(MakeManager(folder, c.budgetMiB, c.blockSize));
        EXPECT_EQ(Inside(manager.get()).Limit(), c.limit);
        // Two blocks are always kept out of the largest reserve. The value is not clamped at zero:
        // a limit of 0 gives -2 and a limit of 1 gives -1.
        EXPECT_EQ(manager->GetMaxReserve(), c.limit - 2);
    }
}

TEST(PeltaFactory, TicksAreMicrosecondsOfTheWallClock) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Widened to 64 bits before multiplying, as microseconds since the epoch do not fit in 32
    // bits. The nanoseconds are cut to whole microseconds.
    const std::int64_t before = std::int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
    const std::int64_t first = GetPeltaTicks();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::int64_t second = GetPeltaTicks();
    EXPECT_GE(first, before);
    // 20 ms are 20000 ticks. Only a lower bound is checked, because a sleep may last longer than
    // asked.
    EXPECT_GE(second - first, 20000);
}

TEST(PeltaCache, EveryUsableBlockPinnedGrowsTheWorkingSet) {
    TempFolder folder;
    Released<IPeltaManager> manager(MakeManager(folder, 1, 262144));  // limit 4
    // A reserve of 2 out of 4 blocks leaves 2 for tiles, which the first two locks below use up.
    ASSERT_TRUE(Entries(manager->SetReserve(2)).empty());
    Released<IPeltaImage> image(MakeImage(manager.get(), 0, kGray8, 2048, 512));  // 4 tiles of 512
    void* data[3] = {};
    ASSERT_TRUE(Entries(image->LockTileData(&data[0], 0, 0, nullptr)).empty());
    ASSERT_TRUE(Entries(image->LockTileData(&data[1], 1, 0, nullptr)).empty());
    EXPECT_EQ(Inside(manager.get()).MinimumWorkingSet(), 2);
    // Both usable blocks are pinned, so there is no victim. The manager takes a block from the
    // reserve instead: the working set grows from 2 to 3, the reserve shrinks from 2 to 1, and
    // their sum stays at the limit of 4.
    ASSERT_TRUE(Entries(image->LockTileData(&data[2], 2, 0, nullptr)).empty());
    EXPECT_NE(data[2], nullptr);
    EXPECT_EQ(Inside(manager.get()).MinimumWorkingSet(), 3);
    EXPECT_EQ(manager->GetReserve(), 1);
    EXPECT_EQ(Inside(manager.get()).Limit(), 4);
    for (int column = 0; column < 3; ++column) EXPECT_TRUE(Entries(image->UnlockTileData(column, 0)).empty());
}

// Every block of the budget holds a tile: the cache allocates up to its limit before it evicts,
// and evicts one tile a new block beyond it. The tiles' own records lie beside the budget.
TEST(PeltaCache, AllocatesTheWholeBudgetBeforeItEvicts) {
    const struct {
        int blockSize;
        int columns, rows;  // tiles of 64 x 64 bytes at 4 KiB, 128 x 128 at 16 KiB
        int limit;
    } cases[] = {{4096, 50, 40, 256}, {16384, 40, 30, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blockSize);
        TempFolder folder;
        Released<IPeltaManager> manager(MakeManager(folder, 1, c.blockSize));
        ASSERT_EQ(Inside(manager.get()).Limit(), c.limit);
        // A gray pixel takes one byte, so a square tile fills its block exactly: 64 * 64 = 4096
        // and 128 * 128 = 16384.
        const int side = c.blockSize == 4096 ? 64 : 128;
        const int tiles = c.columns * c.rows;
        Released<IPeltaImage> image(MakeImage(manager.get(), 0, kGray8, side * c.columns, side * c.rows));
        RecordingObserver observer;
        ASSERT_TRUE(Entries(manager->SetObserver(&observer)).empty());
        // Each tile is unlocked before the next is locked, which leaves it available as a victim.
        // Its first byte gets the low 8 bits of its index, so the content can be recognised after
        // a trip through the swap file.
        for (int index = 0; index < tiles; ++index) {
            void* data = nullptr;
            const int column = index % c.columns, row = index / c.columns;
            ASSERT_TRUE(Entries(image->LockTileData(&data, column, row, nullptr)).empty());
            *static_cast<unsigned char*>(data) = static_cast<unsigned char>(index);
            ASSERT_TRUE(Entries(image->UnlockTileData(column, row)).empty());
            // True once, when exactly as many tiles as the budget has blocks have been locked; in
            // the first case after index 255.
            if (index + 1 == c.limit) {
                const std::vector<int> numbers = observer.Numbers();
                EXPECT_EQ(std::count(numbers.begin(), numbers.end(), kPeltaBlockTakenFromTile), 0)
                    << "nothing evicted while the budget has room";
            }
        }
        // Removed before the read-back below, whose own evictions would otherwise enter the
        // counts, and before the observer goes out of scope ahead of the manager.
        ASSERT_TRUE(Entries(manager->SetObserver(nullptr)).empty());
        const std::vector<int> numbers = observer.Numbers();
        EXPECT_EQ(std::count(numbers.begin(), numbers.end(), kPeltaBlockAllocated), c.limit);
        // An evicted tile hands its block on to the new one, so allocations stop at the limit and
        // each further tile costs one eviction: 2000 - 256 = 1744 in the first case and 1200 - 64
        // = 1136 in the second.
        EXPECT_EQ(std::count(numbers.begin(), numbers.end(), kPeltaBlockTakenFromTile), tiles - c.limit);
        EXPECT_EQ(Inside(manager.get()).ResidentCount(), c.limit);
        // Reads the top left pixel of each tile, the byte written above. With 50 columns of side
        // 64, index 57 is column 7, row 1, and so pixel (448, 64).
        for (int index = 0; index < tiles; ++index) {
            PeltaPixel pixel{};
            ASSERT_TRUE(
                Entries(image->GetPixel(&pixel, index % c.columns * side, index / c.columns * side)).empty());
            ASSERT_EQ(pixel.value.bytes[0], static_cast<unsigned char>(index)) << "tile " << index;
        }
    }
}

TEST(PeltaCache, LockingANeverLoadedTileGivesAZeroedBlockOnce) {
    TempFolder folder;
    Released<IPeltaManager> manager(MakeManager(folder, 1, 4096));
    RecordingObserver observer;
    Released<IPeltaImage> image(MakeImage(manager.get(), 0, kGray8, 64, 64));
    ASSERT_TRUE(Entries(manager->SetObserver(&observer)).empty());
    IPeltaTile* tile = nullptr;
    ASSERT_TRUE(Entries(image->GetTile(&tile, 0, 0)).empty());
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_TRUE(Entries(tile->LockData(&first, nullptr)).empty());
    ASSERT_TRUE(Entries(tile->LockData(&second, nullptr)).empty());
    EXPECT_EQ(first, second);
    const auto* bytes = static_cast<const unsigned char*>(first);
    // The whole block is checked, since a 64 x 64 gray tile uses all 4096 bytes.
    EXPECT_TRUE(std::all_of(bytes, bytes + 4096, [](unsigned char b) { return b == 0; }));
    // Observer installed, tile created, block allocated, data placed, first pin with "block
    // obtained" 1; the second lock only raises the pin count.
    EXPECT_EQ(observer.Numbers(), (std::vector<int>{257, 262, 258, 261, 265}));
    EXPECT_EQ(observer.messages.back().argument, 1u);
    // Pins are counted: two locks need two unlocks, and after the first the tile is still locked.
    EXPECT_TRUE(Entries(tile->UnlockData()).empty());
    EXPECT_TRUE(tile->IsLocked());
    EXPECT_TRUE(Entries(tile->UnlockData()).empty());
    EXPECT_FALSE(tile->IsLocked());
    tile->Release();
    // The observer is declared after the manager and so destroyed before it; the manager must not
    // keep a pointer to it.
    ASSERT_TRUE(Entries(manager->SetObserver(nullptr)).empty());
}

// Fixture for choosing victims. 64 MiB in blocks of 4096 make a limit of 16384, far more than the
// one to three tiles a test touches, so nothing is evicted by pressure and each eviction comes
// from an explicit FreeBlocks or SetReserve.
class PeltaVictims : public ::testing::Test {
protected:
    void SetUp() override {
        manager.object = MakeManager(folder, 64, 4096);
        ASSERT_TRUE(Entries(manager->SetObserver(&observer)).empty());
    }
    void TearDown() override { Entries(manager->SetObserver(nullptr)); }

    // Returns how many blocks were really freed, which may be fewer than wanted; the reason is
    // then found in failure, if the caller passed one.
    int FreeBlocks(int wanted, std::vector<ChainEntry>* failure = nullptr) {
        return pelta_test::FreeBlocks(manager.get(), wanted, failure);
    }

    TempFolder folder;
    RecordingObserver observer;
    // Declared last and therefore released first, while the observer and the folder with the swap
    // file still exist.
    Released<IPeltaManager> manager;
};

TEST_F(PeltaVictims, ATileOfAnEvictedFirstImageGoesBeforeOlderTiles) {
    Released<IPeltaImage> kept(MakeImage(manager.get(), 0, kGray8, 128, 64));
    // Cache mode 2 marks the image whose tiles are evicted first; its tile is touched second, so
    // plain least-recently-used order would not pick it.
    Released<IPeltaImage> first(MakeImage(manager.get(), 2, kGray8, 64, 64));
    Touch(kept.get(), 0, 0);  // the least recently used
    Touch(first.get(), 0, 0);
    Touch(kept.get(), 1, 0);
    EXPECT_EQ(FreeBlocks(1), 1);
    IPeltaTile* tile = nullptr;
    // FindTile only looks: for a tile that does not exist it succeeds and leaves null, whereas
    // GetTile creates the tile.
    EXPECT_TRUE(Entries(first->FindTile(&tile, 0, 0)).empty());
    EXPECT_EQ(tile, nullptr);  // destroyed with its block
    ASSERT_TRUE(Entries(kept->FindTile(&tile, 0, 0)).empty());
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->IsResident());
    tile->Release();
    // Then the least recently used: written to the end of the swap file.
    EXPECT_EQ(FreeBlocks(1), 1);
    // In cache mode 0 the tile record outlives its block. The tile is still found, no longer
    // resident, and its content waits in the swap slot.
    ASSERT_TRUE(Entries(kept->FindTile(&tile, 0, 0)).empty());
    EXPECT_FALSE(tile->IsResident());
    EXPECT_TRUE(tile->HasSwapSlot());
    EXPECT_EQ(observer.messages.back().message, 260);
    tile->Release();
}

TEST_F(PeltaVictims, AReferencedTileIsNeverChosen) {
    Released<IPeltaImage> image(MakeImage(manager.get(), 0, kGray8, 128, 64));
    Touch(image.get(), 0, 0);
    Touch(image.get(), 1, 0);
    IPeltaTile* held = nullptr;
    // GetTile returns a reference without pinning the data. That alone protects the tile, although
    // it is the least recently used.
    ASSERT_TRUE(Entries(image->GetTile(&held, 0, 0)).empty());
    std::vector<ChainEntry> failure;
    // Five blocks are wanted but only the unreferenced tile can go. The call frees that one and
    // reports both the count of 1 and the shortage, so a failure does not mean that nothing was
    // freed.
    EXPECT_EQ(FreeBlocks(5, &failure), 1);
    EXPECT_EQ(failure, LibraryCode(kPeltaCodeNoMemory));
    EXPECT_TRUE(held->IsResident());
    held->Release();
}

TEST_F(PeltaVictims, AnEvictedTileOfCacheModeOneComesBackWholeDirty) {
    Released<IPeltaImage> image(MakeImage(manager.get(), 1, kGray8, 64, 64));
    PeltaPixel pixel{kGray8, {{9}}};
    ASSERT_TRUE(Entries(image->SetPixel(&pixel, 5, 5)).empty());
    IPeltaTile* tile = nullptr;
    ASSERT_TRUE(Entries(image->GetTile(&tile, 0, 0)).empty());
    // Cleared so that the dirty rectangle found later can only come from the tile being created
    // anew. The reference is released next because a referenced tile would not be evicted.
    tile->ClearDirty();
    tile->Release();
    EXPECT_EQ(FreeBlocks(1), 1);
    ASSERT_TRUE(Entries(image->FindTile(&tile, 0, 0)).empty());
    // Nothing is swapped out in this mode: the tile disappears along with its block.
    EXPECT_EQ(tile, nullptr);
    ASSERT_TRUE(Entries(image->GetTile(&tile, 0, 0)).empty());
    PeltaRect dirty{};
    // The new tile reports its full 64 x 64 area as dirty, which tells the owner to draw it again;
    // the 9 written earlier is gone and reads as 0.
    EXPECT_TRUE(tile->GetDirtyRect(&dirty));
    EXPECT_EQ(dirty.right, 64);
    EXPECT_EQ(dirty.bottom, 64);
    tile->Release();
    PeltaPixel read{};
    ASSERT_TRUE(Entries(image->GetPixel(&read, 5, 5)).empty());
    EXPECT_EQ(read.value.bytes[0], 0);
}

TEST_F(PeltaVictims, EvictingATileWhoseSwapCopyIsCurrentWritesNothing) {
    Released<IPeltaImage> image(MakeImage(manager.get(), 0, kGray8, 64, 64));
    PeltaPixel pixel{kGray8, {{9}}};
    ASSERT_TRUE(Entries(image->SetPixel(&pixel, 5, 5)).empty());
    // The first eviction has to write the changed tile to the swap file, which is the copy the
    // second one relies on.
    EXPECT_EQ(FreeBlocks(1), 1);
    Touch(image.get(), 0, 0);  // read back from its slot, not changed
    observer.messages.clear();
    EXPECT_EQ(FreeBlocks(1), 1);
    // A single message: the block is taken and no write is reported. The pixel read below still
    // gives 9, from the slot filled by the first eviction.
    EXPECT_EQ(observer.Numbers(), (std::vector<int>{260}));
    PeltaPixel read{};
    ASSERT_TRUE(Entries(image->GetPixel(&read, 5, 5)).empty());
    EXPECT_EQ(read.value.bytes[0], 9);
}

TEST_F(PeltaVictims, FreeBlocksTakesSpareBlocksFirst) {
    Released<IPeltaImage> image(MakeImage(manager.get(), 0, kGray8, 128, 64));
    Touch(image.get(), 0, 0);
    Touch(image.get(), 1, 0);
    IPeltaTile* tile = nullptr;
    ASSERT_TRUE(Entries(image->GetTile(&tile, 0, 0)).empty());
    ASSERT_TRUE(Entries(tile->DiscardData()).empty());  // its block becomes a spare block
    tile->Release();
    int spares = 0;
    ASSERT_TRUE(Entries(manager->GetSpareBlockCount(&spares)).empty());
    EXPECT_EQ(spares, 1);
    observer.messages.clear();
    // Two blocks exist, one spare and one holding tile (1, 0). The spare satisfies the request, so
    // the tile stays resident.
    EXPECT_EQ(FreeBlocks(1), 1);
    EXPECT_TRUE(observer.messages.empty());  // nothing evicted
    ASSERT_TRUE(Entries(manager->GetSpareBlockCount(&spares)).empty());
    EXPECT_EQ(spares, 0);
}

TEST_F(PeltaVictims, ReserveBeyondTheFreeBlocksEvicts) {
    Released<IPeltaImage> image(MakeImage(manager.get(), 0, kGray8, 128, 64));
    Touch(image.get(), 0, 0);
    Touch(image.get(), 1, 0);
    const int limit = Inside(manager.get()).Limit();
    // Of 16384 blocks 2 hold tiles, leaving 16382 free. Reserving 16383 needs one more, so one
    // tile is evicted and the other remains.
    ASSERT_TRUE(Entries(manager->SetReserve(limit - 1)).empty());  // one block beyond what is free
    EXPECT_EQ(manager->GetReserve(), limit - 1);
    EXPECT_EQ(Inside(manager.get()).ResidentCount(), 1);
    EXPECT_EQ(Entries(manager->SetReserve(-1)), LibraryCode(kPeltaCodeBadArgument));
}

// A host allocator that counts its blocks and can report them purged.
struct HostBlocks {
    // An entry exists from Allocate to Free, and its value says whether the host has purged the
    // block. The state is static because the callbacks take no context argument, so it carries
    // over from test to test.
    static inline std::map<void*, bool> purged;
    // Counts calls to Allocate and is not lowered by Free; a test sets it to 0 before it counts.
    static inline int allocated = 0;
    // Each SetPurgeable call in order, as block and flag.
    static inline std::vector<std::pair<void*, bool>> purgeable;

    static void Allocate(void** block, unsigned int size) {
        *block = std::malloc(size);
        purged[*block] = false;
        ++allocated;
    }
    static void Free(void* block) {
        purged.erase(block);
        std::free(block);
    }
    // Blocks do not move, so the address to use is the block itself.
    static void* Lock(void* block, bool) { return block; }
    static void Unlock(void*) {}
    static void SetPurgeable(void* block, bool value) { purgeable.emplace_back(block, value); }
    // The lookup by count comes first because operator[] would insert an entry for a block that is
    // not there.
    static bool IsPurged(void* block) { return purged.count(block) && purged[block]; }
    static void Reserved() {}

    // The functions are matched to the record's members by position, so their order must follow
    // its declaration.
    static PeltaMemoryCallbacks Record() {
        return {Allocate, Free, Lock, Unlock, SetPurgeable, IsPurged, Reserved};
    }
};

TEST(PeltaCallbacks, TheRecordIsAllOrNothing) {
    TempFolder folder;
    // Idle only after an hour: without callbacks the idle task answers "more".
    Released<IPeltaManager> manager(MakeManager(folder, 1, 4096, 3600 * 1000));
    PeltaMemoryCallbacks none{};
    PeltaMemoryCallbacks some = HostBlocks::Record();
    // One missing entry makes the record partial, and a partial record is refused.
    some.reserved = nullptr;
    const PeltaMemoryCallbacks all = HostBlocks::Record();
    EXPECT_EQ(Entries(manager->SetMemoryCallbacks(&some)), LibraryCode(kPeltaCodeBadArgument));
    EXPECT_TRUE(Entries(manager->SetMemoryCallbacks(&all)).empty());
    // Set to the opposite of the expected answer, so that the check proves IdleTask wrote it.
    bool more = true;
    EXPECT_TRUE(Entries(manager->IdleTask(&more)).empty());
    EXPECT_FALSE(more);  // a host that manages memory gets no idle work
    // An empty record is answered with an error and still takes effect: the callbacks are removed,
    // as the next idle call shows by asking for more work again.
    EXPECT_EQ(Entries(manager->SetMemoryCallbacks(&none)), LibraryCode(kPeltaCodeBadArgument));
    EXPECT_TRUE(Entries(manager->IdleTask(&more)).empty());
    EXPECT_TRUE(more);  // cleared all the same
}

TEST(PeltaCallbacks, NoChangeWhileAnyBlockExists) {
    TempFolder folder;
    Released<IPeltaManager> manager(MakeManager(folder, 1, 4096));
    Released<IPeltaImage> image(MakeImage(manager.get(), 0, kGray8, 64, 64));
    Touch(image.get(), 0, 0);  // a block of the C allocator
    const PeltaMemoryCallbacks all = HostBlocks::Record();
    // A block must be freed by the allocator that supplied it, so the allocator cannot be changed
    // while the image's tile holds one.
    EXPECT_EQ(Entries(manager->SetMemoryCallbacks(&all)), LibraryCode(kPeltaCodeBadArgument));
    // The count is shared by the tests and may hold allocations from an earlier one.
    HostBlocks::allocated = 0;
    Touch(image.get(), 0, 0);
    EXPECT_EQ(HostBlocks::allocated, 0);
}

TEST(PeltaCallbacks, APurgedBlockIsDroppedAndTheNextLockGetsAFreshOne) {
    TempFolder folder;
    Released<IPeltaManager> manager(MakeManager(folder, 1, 4096));
    const PeltaMemoryCallbacks all = HostBlocks::Record();
    ASSERT_TRUE(Entries(manager->SetMemoryCallbacks(&all)).empty());
    // Accepted without an error but without effect: the reserve still reads 0.
    EXPECT_TRUE(Entries(manager->SetReserve(5)).empty());
    EXPECT_EQ(manager->GetReserve(), 0);  // the host manages memory
    RecordingObserver observer;
    Released<IPeltaImage> image(MakeImage(manager.get(), 1, kGray8, 64, 64));
    HostBlocks::allocated = 0;
    HostBlocks::purgeable.clear();
    Touch(image.get(), 0, 0);
    ASSERT_EQ(HostBlocks::purgeable.size(), 1u);
    EXPECT_TRUE(HostBlocks::purgeable[0].second);  // cache mode 1 may be purged
    void* block = HostBlocks::purgeable[0].first;
    IPeltaTile* tile = nullptr;
    // Holding the tile keeps the same object at hand after its data is gone, so its state can be
    // checked before and after the purge.
    ASSERT_TRUE(Entries(image->GetTile(&tile, 0, 0)).empty());
    EXPECT_TRUE(tile->IsResident());
    // Plays the host taking the memory back. No call tells the manager; the tile finds out by
    // asking IsPurged, which is why it stops being resident at once.
    HostBlocks::purged[block] = true;
    EXPECT_FALSE(tile->IsResident());
    EXPECT_TRUE(tile->IsEmpty());
    // Installed only now, so that the recorded sequence starts with the lock that follows the
    // purge.
    ASSERT_TRUE(Entries(manager->SetObserver(&observer)).empty());
    void* data = nullptr;
    ASSERT_TRUE(Entries(tile->LockData(&data, nullptr)).empty());
    // One block for the first touch and one to replace the purged block.
    EXPECT_EQ(HostBlocks::allocated, 2);
    // After the observer's own 257, the purged block is dropped with 260 and 259 before 258, 261
    // and 265 allocate, fill and pin the new one. There is no 262, because the tile itself already
    // exists.
    EXPECT_EQ(observer.Numbers(), (std::vector<int>{257, 260, 259, 258, 261, 265}));
    EXPECT_TRUE(Entries(tile->UnlockData()).empty());
    tile->Release();
    Entries(manager->SetObserver(nullptr));
}

}  // namespace
