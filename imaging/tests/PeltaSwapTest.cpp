// Swap files: names, the per-file limit, the messages of a scripted run, the idle task and
// failures that must keep every pixel.
#include "PeltaTestSupport.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <fstream>

namespace {

using namespace pelta_test;
using pelta::CPeltaManager;

// The number goes before the last dot of the file name, or at the end if the name has none. A dot
// in a folder's name doesn't count: "/a.b/swap" becomes "/a.b/swap1", and "a.tar.gz" with 12
// becomes "a.tar12.gz".
TEST(PeltaSwapNames, FurtherFilesTakeTheirNumberInTheFileName) {
    const struct {
        const char* first;
        unsigned int number;
        const char* further;
    } cases[] = {
        {"/x/cache.dat", 2, "/x/cache2.dat"}, {"/x/swap", 2, "/x/swap2"},
        {"/a.b/swap", 1, "/a.b/swap1"},       {"/x/swap.tmp", 1, "/x/swap1.tmp"},
        {"/x/a.tar.gz", 12, "/x/a.tar12.gz"}, {"swap.tmp", 3, "swap3.tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        PeltaFile path;
        ASSERT_TRUE(pelta::NameFurtherSwapFile(c.first, c.number, &path));
        EXPECT_STREQ(path, c.further);
    }
    const std::string longest = "/" + std::string(1021, 'a');  // 1024 bytes with the number and the NUL
    PeltaFile path;
    // The path has 1022 characters; the two digits bring it to 1024 and the NUL to 1025 bytes, so
    // the name is refused and not cut short.
    EXPECT_FALSE(pelta::NameFurtherSwapFile(longest.c_str(), 10, &path));
}

TEST(PeltaSwapNames, TheLastSlotOfAFileEndsBelowItsLimit) {
    // Slot 28670 ends at 28671 * 65536 = 0x6FFF0000, which is below the limit. The end of a slot
    // must be strictly below it, not equal to it.
    EXPECT_TRUE(pelta::SlotFits(28670, 65536, CPeltaManager::kSwapFileLimit));
    EXPECT_FALSE(pelta::SlotFits(28671, 65536, CPeltaManager::kSwapFileLimit));  // ends at exactly 0x70000000
}

TEST(PeltaSwapFiles, TilesSpillToFurtherFilesAndOnlyOurFilesAreDeleted) {
    TempFolder folder;
    // This file has the name that the first further swap file would take. The manager must pass
    // over it, and must not delete it when it cleans up its own files.
    std::ofstream((folder / "swap1.tmp").string()) << "another program's file";
    {
        Released<IPeltaManager> manager(MakeManager(folder, 1, 4096));
        // Slot 1 ends at 8192, just below the limit of 8193. Without the extra byte its end would
        // equal the limit, and a file would hold one slot only.
        Inside(manager.get()).SetSwapFileLimit(2 * 4096 + 1);  // two slots a file
        Released<IPeltaImage> image(MakeImage(manager.get(), 0, kGray8, 64 * 3, 64));
        // A tile is 64 by 64 pixels of one byte, which fills one 4096-byte block. Writing at
        // column * 64 touches each of the three tiles once, with the values 10, 11 and 12.
        for (int column = 0; column < 3; ++column) {
            const PeltaPixel pixel{kGray8, {{static_cast<std::uint8_t>(10 + column)}}};
            ASSERT_TRUE(Entries(image->SetPixel(&pixel, column * 64, 0)).empty());
        }
        EXPECT_EQ(FreeBlocks(manager.get(), 3), 3);
        const auto& files = Inside(manager.get()).SwapFiles();
        ASSERT_EQ(files.size(), 2u);
        EXPECT_STREQ(files[1].path, (folder / "swap2.tmp").string().c_str());  // swap1.tmp was taken
        EXPECT_EQ(files[0].slots.size(), 2u);
        EXPECT_EQ(files[1].slots.size(), 1u);
        EXPECT_EQ(std::filesystem::file_size((folder / "swap2.tmp").string()), 4096u);
        int count = 0;
        ASSERT_TRUE(Entries(manager->GetSwapMapCount(&count)).empty());
        // The first file's two slots, then the second file's number, then its single slot: four
        // values, with the number at index 2.
        EXPECT_EQ(count, 1 + 2 + 1);
        std::vector<std::uintptr_t> map(static_cast<std::size_t>(count));
        ASSERT_TRUE(Entries(manager->GetSwapMap(map.data())).empty());
        EXPECT_EQ(map[2], 1u);  // the second file's number before its entries
        for (int column = 0; column < 3; ++column) {
            PeltaPixel pixel{};
            ASSERT_TRUE(Entries(image->GetPixel(&pixel, column * 64, 0)).empty());
            EXPECT_EQ(pixel.value.bytes[0], 10 + column);
        }
    }
    // The inner scope has ended and released the image and the manager, which removes the
    // manager's own swap files.
    EXPECT_TRUE(std::filesystem::exists((folder / "swap1.tmp").string()));
    EXPECT_FALSE(std::filesystem::exists((folder / "swap2.tmp").string()));
    EXPECT_FALSE(std::filesystem::exists((folder / "swap.tmp").string()));
}

// Drives three columns of tiles through eviction, reading back, destruction and idle work, and
// compares the whole sequence of messages. The order of the steps decides which slot is free at
// each point, so moving one step changes the expected numbers after it.
TEST(PeltaSwapFiles, MessagesOfAScriptedRun) {
    TempFolder folder;
    Released<IPeltaManager> manager(MakeManager(folder, 1, 4096));
    RecordingObserver observer;
    Released<IPeltaImage> image(MakeImage(manager.get(), 0, kGray8, 64 * 3, 64));
    ASSERT_TRUE(Entries(manager->SetObserver(&observer)).empty());
    // The pointers are used after their references are given back: in this cache mode the tiles
    // stay until Destroy. After that, a serves only as a value to compare with the recorded
    // messages.
    IPeltaTile* a = Tile(image.get(), 0, 0);
    IPeltaTile* b = Tile(image.get(), 1, 0);
    a->Release();
    b->Release();
    observer.messages.clear();
    auto idle = [&](bool expectMore) {
        // Starts as the opposite of the expected answer, so a call that leaves the flag untouched
        // fails the check.
        bool more = !expectMore;
        ASSERT_TRUE(Entries(manager->IdleTask(&more)).empty());
        EXPECT_EQ(more, expectMore);
    };

    Touch(image.get(), 0, 0);
    Touch(image.get(), 1, 0);
    FreeBlocks(manager.get(), 1);  // a to the end of the file
    FreeBlocks(manager.get(), 1);  // b after it
    Touch(image.get(), 0, 0);      // a read back
    const PeltaPixel pixel{kGray8, {{5}}};
    ASSERT_TRUE(Entries(image->SetPixel(&pixel, 1, 1)).empty());
    FreeBlocks(manager.get(), 1);  // a written again into its own slot
    // Destroying b frees slot 1, while a still owns slot 0. That is why c's eviction below goes
    // into slot 1, and why destroying a then leaves a hole in front of c for the idle task to
    // close.
    Tile(image.get(), 1, 0)->Destroy();
    IPeltaTile* c = Tile(image.get(), 2, 0);
    c->Release();
    Touch(image.get(), 2, 0);
    FreeBlocks(manager.get(), 1);  // c into b's former slot
    Tile(image.get(), 0, 0)->Destroy();
    idle(true);  // c moves into slot 0, the file is cut to one slot
    Touch(image.get(), 2, 0);
    // c has just been read back and its swap copy still holds its pixels, so discarding only
    // empties its block. The next idle call can use that spare block to bring c in again.
    ASSERT_TRUE(Entries(c->DiscardData()).empty());
    idle(true);  // c preloaded into the spare block
    idle(true);  // c's swap copy given up
    IPeltaTile* d = Tile(image.get(), 1, 0);
    d->Release();
    Touch(image.get(), 1, 0);
    // d was never evicted and has no slot, so discarding and destroying it leaves nothing but a
    // spare block. The idle task then has one last thing to do and reports that no more is left.
    ASSERT_TRUE(Entries(d->DiscardData()).empty());
    d->Destroy();
    idle(false);  // the spare block goes back

    // A first touch gives 258, 261, 265, 266; a tile read from the swap has 270 in between. An
    // eviction reports 267 for a slot at the end of the file, 268 for a hole and 269 for the
    // tile's own slot, followed by 260. Destroying a tile that has a slot gives 272 before 263; d
    // has none and gives 263 alone.
    EXPECT_EQ(observer.Numbers(), (std::vector<int>{258, 261, 265, 266,            // a
                                                    258, 261, 265, 266,            // b
                                                    267, 260, 267, 260,            // a, b out
                                                    258, 261, 270, 265, 266,       // a in
                                                    265, 266,                      // a written
                                                    269, 260,                      // a out again
                                                    272, 263,                      // b destroyed
                                                    262, 258, 261, 265, 266,       // c
                                                    268, 260,                      // c out into the hole
                                                    272, 263,                      // a destroyed
                                                    273, 271,                      // compaction
                                                    258, 261, 270, 265, 266,       // c in
                                                    261, 270,                      // preload
                                                    271,                           // swap copy given up
                                                    262, 258, 261, 265, 266, 263,  // d
                                                    259}));
    using M = RecordingObserver::Message;
    // Finds the first message with a number. 267 occurs for both a and b, so the check below sees
    // a's; 271 occurs twice, and the first is the one from the compaction.
    const auto find = [&](int message) {
        return *std::find_if(observer.messages.begin(), observer.messages.end(),
                             [message](const M& m) { return m.message == message; });
    };
    EXPECT_EQ(find(267), (M{267, a, 0, 0}));
    EXPECT_EQ(find(268), (M{268, c, 0, 1}));
    // After the tile come the file and the slot: c was written to slot 1 of file 0 and then moved
    // to slot 0. In the 271 message the last value is the number of slots the file keeps.
    EXPECT_EQ(find(273), (M{273, c, 0, 0}));
    EXPECT_EQ(find(271), (M{271, nullptr, 0, 1}));
    EXPECT_EQ(std::filesystem::file_size((folder / "swap.tmp").string()), 0u);
    // The observer is declared after the manager and so is destroyed before it; it must be taken
    // off first, or the manager would be left with a dangling pointer.
    Entries(manager->SetObserver(nullptr));
}

TEST(PeltaIdleTask, NothingHappensBeforeTheIdleInterval) {
    TempFolder folder;
    Released<IPeltaManager> manager(MakeManager(folder, 1, 4096, 3600 * 1000));
    Released<IPeltaImage> image(MakeImage(manager.get(), 0, kGray8, 64, 64));
    Touch(image.get(), 0, 0);
    IPeltaTile* tile = Tile(image.get(), 0, 0);
    ASSERT_TRUE(Entries(tile->DiscardData()).empty());
    tile->Release();
    manager->Touch();
    bool more = false;
    ASSERT_TRUE(Entries(manager->IdleTask(&more)).empty());
    // The task reports that work is left although it did none, so a caller knows to try again
    // later.
    EXPECT_TRUE(more);
    int spares = 0;
    ASSERT_TRUE(Entries(manager->GetSpareBlockCount(&spares)).empty());
    EXPECT_EQ(spares, 1);  // not released, not preloaded
}

TEST(PeltaIdleTask, RepeatedCallsTidyEverythingAndKeepEveryPixel) {
    TempFolder folder;
    Released<IPeltaManager> manager(MakeManager(folder, 0, 4096));
    // Slot 6 ends at 28672 and slot 7 would end at 32768, which equals the limit and so doesn't
    // fit. The image has 8 * 4 = 32 tiles, far more than one file can take.
    Inside(manager.get()).SetSwapFileLimit(8 * 4096);  // seven slots a file: several files
    Released<IPeltaImage> image(MakeImage(manager.get(), 0, kGray8, 64 * 8, 64 * 4));
    std::vector<std::uint8_t> pixels(512 * 256);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 31 % 253);
    const PeltaRect all{0, 0, 512, 256};
    ASSERT_TRUE(Entries(image->WriteData(pixels.data(), 512, &all)).empty());
    // Holes in the files: some tiles come back and are changed, some are discarded.
    for (int column = 0; column < 8; column += 3) {
        IPeltaTile* tile = Tile(image.get(), column, 1);
        void* data = nullptr;
        ASSERT_TRUE(Entries(tile->LockData(&data, nullptr)).empty());
        static_cast<std::uint8_t*>(data)[0] ^= 0xFF;
        // Keeps the expected pixels in step with the tile. The first byte of tile (column, 1) is
        // at row 64 of the image: for column 3 that is 64 * 512 + 192 = 32960.
        pixels[64 * 512 + column * 64] ^= 0xFF;
        // The lock pins the tile, so marking it before UnlockData leaves no moment in which it
        // could be evicted with the change made but not yet marked.
        tile->SetStale(true);
        ASSERT_TRUE(Entries(tile->UnlockData()).empty());
        tile->Release();
    }
    EXPECT_GT(Inside(manager.get()).SwapFiles().size(), 1u);
    int calls = 0;
    for (bool more = true; more; ++calls) {
        ASSERT_LT(calls, 10000);
        ASSERT_TRUE(Entries(manager->IdleTask(&more)).empty());
    }
    int count = 0;
    ASSERT_TRUE(Entries(manager->GetTileCount(&count)).empty());
    std::vector<IPeltaTile*> tiles(static_cast<std::size_t>(count));
    ASSERT_TRUE(Entries(manager->GetTiles(tiles.data())).empty());
    // At rest a tile has its pixels in one place: a resident tile has given up its slot, and the
    // slots that remain belong to absent tiles.
    for (IPeltaTile* tile : tiles) EXPECT_FALSE(tile->IsResident() && tile->HasSwapSlot());
    for (const pelta::PeltaSwapFile& file : Inside(manager.get()).SwapFiles()) {
        const auto hole = std::find(file.slots.begin(), file.slots.end(), nullptr);
        EXPECT_EQ(hole, file.slots.end());  // no hole before an occupied slot, no empty tail
        EXPECT_EQ(static_cast<int>(file.slots.size()), file.count);  // every slot backs an absent tile
    }
    int spares = -1;
    ASSERT_TRUE(Entries(manager->GetSpareBlockCount(&spares)).empty());
    EXPECT_EQ(spares, 0);
    std::vector<std::uint8_t> read(pixels.size());
    ASSERT_TRUE(Entries(image->GetData(read.data(), 512, all)).empty());
    // Tiles have moved between slots and blocks by now, so equal pixels show that each slot still
    // belongs to the right tile.
    EXPECT_EQ(read, pixels);
}

ssize_t (*g_realWrite)(int, const void*, std::size_t, off_t) = ::pwrite;

// Writes half of what it is asked, then finds the disk full.
ssize_t ShortWriteThenFull(int descriptor, const void* data, std::size_t size, off_t offset) {
    // The calls go in pairs: for a 4096-byte slot the first writes 2048 bytes, and the second
    // fails and resets the flag. The next eviction thus meets the same pair, but an odd number of
    // calls would leave the flag set for later users on this thread.
    static thread_local bool halfWritten = false;
    if (!halfWritten) {
        halfWritten = true;
        return g_realWrite(descriptor, data, size / 2, offset);
    }
    halfWritten = false;
    errno = ENOSPC;
    return -1;
}

// One way for an eviction to fail, with the error chain expected from it: the system's error
// first, then the library's.
struct SwapFailure {
    const char* name;
    std::vector<ChainEntry> entries;
    // Evictions that succeed before the failing one. Tiles leave in column order here, so this is
    // also the column of the tile that must keep its block.
    int evictionsThatWork;
    // Runs once the pixels are in the cache and before the first eviction. It is a plain function
    // pointer, so the lambdas can't capture anything.
    void (*arrange)(const TempFolder&, IPeltaManager*);
};

// A file system of one page over `folder`: the first slot fits, the second finds it full.
bool MountOnePage(const std::filesystem::path& folder) {
    return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=4k,mode=0700") == 0;
}

bool CanMountOnePage() {
    // Mounting can be refused even to root, in a container for instance, so the function goes on
    // to try a real mount.
    if (geteuid() != 0) return false;
    TempFolder probe;
    if (!MountOnePage(probe.path())) return false;
    ::umount2(probe.path().c_str(), MNT_DETACH);
    return true;
}

// Takes away what a case mounted, before its folder is removed.
struct Unmounted {
    std::filesystem::path folder;
    ~Unmounted() { ::umount2(folder.c_str(), MNT_DETACH); }
};

TEST(PeltaSwapFailures, AVictimThatCannotBeWrittenKeepsItsBlock) {
    std::vector<SwapFailure> cases = {
        {"the swap folder is gone",
         {{IPeltaError::kKindSystem, ENOENT}, {IPeltaError::kKindLibrary, kPeltaCodeSwapFailed}},
         0,
         [](const TempFolder& folder, IPeltaManager*) {
             std::filesystem::remove_all(folder.path() / "swaps");
         }},
        {"a short write, then a full disk",
         {{IPeltaError::kKindSystem, ENOSPC}, {IPeltaError::kKindLibrary, kPeltaCodeSwapFailed}},
         0,
         [](const TempFolder&, IPeltaManager* manager) {
             Inside(manager).SetSwapWriter(ShortWriteThenFull);
         }},
    };
    if (geteuid() != 0) {  // root writes into a read-only folder all the same
        cases.push_back(
            {"a read-only folder for a further file",
             {{IPeltaError::kKindSystem, EACCES}, {IPeltaError::kKindLibrary, kPeltaCodeSwapFailed}},
             1,
             [](const TempFolder& folder, IPeltaManager* manager) {
                 // A limit of 4097 gives a file one slot, so the second eviction needs a new file.
                 // Mode 0500 forbids creating files in the folder but doesn't stop writes to one
                 // that is already there.
                 Inside(manager).SetSwapFileLimit(4096 + 1);  // one slot a file
                 ::chmod((folder.path() / "swaps").c_str(), 0500);
             }});
    }
    if (CanMountOnePage()) {  // root: a file system that fills up
        cases.push_back(
            {"a tiny file system",
             {{IPeltaError::kKindSystem, ENOSPC}, {IPeltaError::kKindLibrary, kPeltaCodeSwapFailed}},
             1,
             [](const TempFolder& folder, IPeltaManager*) {
                 ASSERT_TRUE(MountOnePage(folder.path() / "swaps"));
             }});
    }
    for (const SwapFailure& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        std::filesystem::create_directory(folder.path() / "swaps");
        // Declared after the folder and before the manager, so the unmount comes once the manager
        // is gone and before the folder is removed. Where nothing was mounted, umount2 just fails
        // and its result is ignored.
        const Unmounted unmounted{folder.path() / "swaps"};
        Released<IPeltaManager> manager(MakeManager(folder, 1, 4096, 0, "swaps/swap.tmp"));
        Released<IPeltaImage> image(MakeImage(manager.get(), 0, kGray8, 128, 64));
        std::vector<std::uint8_t> pixels(128 * 64);
        // The values run from 1 to 241 and are never zero, so a block that was cleared instead of
        // kept shows up in the comparison.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 241 + 1);
        const PeltaRect all{0, 0, 128, 64};
        ASSERT_TRUE(Entries(image->WriteData(pixels.data(), 128, &all)).empty());
        c.arrange(folder, manager.get());
        EXPECT_EQ(FreeBlocks(manager.get(), c.evictionsThatWork), c.evictionsThatWork);
        std::vector<ChainEntry> failure;
        EXPECT_EQ(FreeBlocks(manager.get(), 1, &failure), 0);
        EXPECT_EQ(failure, c.entries);
        IPeltaTile* victim = Tile(image.get(), c.evictionsThatWork, 0);
        EXPECT_TRUE(victim->IsResident());
        victim->Release();
        std::vector<std::uint8_t> read(pixels.size());
        ASSERT_TRUE(Entries(image->GetData(read.data(), 128, all)).empty());
        // Covers both tiles: the victim from its kept block and, where one eviction worked, the
        // other tile from the swap.
        EXPECT_EQ(read, pixels);
        ::chmod((folder.path() / "swaps").c_str(), 0700);
    }
}

ssize_t FullDisk(int, const void*, std::size_t, off_t) {
    errno = ENOSPC;
    return -1;
}

// Pixels written before the swap filled up always read back: a read takes the block of a tile
// whose swap copy is current, or grows the cache past its budget when no such tile is there.
// New writes may fail.
TEST(PeltaSwapFailures, AFullSwapNeverFailsARead) {
    TempFolder folder;
    Released<IPeltaManager> manager(MakeManager(folder, 1, 262144));  // limit 4
    const int limit = Inside(manager.get()).Limit();
    Released<IPeltaImage> image(MakeImage(manager.get(), 0, kGray8, 512 * 8, 512));  // 8 tiles
    // Each tile is 512 * 512 = 262144 bytes, exactly one block, so the eight tiles need twice the
    // limit of four.
    std::vector<std::uint8_t> pixels(512 * 8 * 512);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 251 + 1);
    const PeltaRect all{0, 0, 512 * 8, 512};
    ASSERT_TRUE(Entries(image->WriteData(pixels.data(), 512 * 8, &all)).empty());
    Inside(manager.get()).SetSwapWriter(FullDisk);  // the last four tiles have no swap copy
    // The second pass starts from whatever the first left in the cache, so it also shows that the
    // growth doesn't add up from one read to the next.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::uint8_t> read(pixels.size());
        ASSERT_TRUE(Entries(image->GetData(read.data(), 512 * 8, all)).empty()) << "pass " << pass;
        EXPECT_EQ(read, pixels);
        int spare = 0;
        ASSERT_TRUE(Entries(manager->GetSpareBlockCount(&spare)).empty());
        // Twice the limit is 8 blocks, as many as the image has tiles; spare blocks count too,
        // since they hold memory as well.
        EXPECT_LE(Inside(manager.get()).ResidentCount() + spare, 2 * limit)
            << "tiles with a current swap copy give their blocks first";
    }
    const std::vector<std::uint8_t> other(pixels.size(), 7);
    Released<IPeltaImage> second(MakeImage(manager.get(), 0, kGray8, 512 * 8, 512));
    // New pixels exist nowhere else, so once the write needs a block that only an eviction can
    // give, it must report the full disk and not drop another tile's pixels.
    EXPECT_EQ(Entries(second->WriteData(other.data(), 512 * 8, &all)),
              (std::vector<ChainEntry>{{IPeltaError::kKindSystem, ENOSPC},
                                       {IPeltaError::kKindLibrary, kPeltaCodeSwapFailed}}))
        << "a write that needs the swap fails";
}

TEST(PeltaSwapFailures, ASwapFileCutShortFailsTheReadAndTheTileStaysAbsent) {
    TempFolder folder;
    Released<IPeltaManager> manager(MakeManager(folder, 1, 4096));
    Released<IPeltaImage> image(MakeImage(manager.get(), 0, kGray8, 64, 64));
    const PeltaPixel pixel{kGray8, {{9}}};
    ASSERT_TRUE(Entries(image->SetPixel(&pixel, 5, 5)).empty());
    ASSERT_EQ(FreeBlocks(manager.get(), 1), 1);
    // Leaves 100 bytes of a 4096-byte slot, so the read of the tile comes back short. That isn't a
    // failed system call, and the chain holds the library's entry alone.
    ASSERT_EQ(::truncate((folder / "swap.tmp").string().c_str(), 100), 0);
    PeltaPixel read{};
    EXPECT_EQ(Entries(image->GetPixel(&read, 5, 5)), LibraryCode(kPeltaCodeSwapFailed));
    IPeltaTile* tile = Tile(image.get(), 0, 0);
    EXPECT_FALSE(tile->IsResident());
    // The failed read must not free the slot or pass off a partly filled block as the tile's
    // pixels.
    EXPECT_TRUE(tile->HasSwapSlot());
    tile->Release();
    int spares = 0;
    ASSERT_TRUE(Entries(manager->GetSpareBlockCount(&spares)).empty());
    EXPECT_EQ(spares, 1);  // the block for the read went back
}

}  // namespace
