// Tiles: their rectangles, dirty areas, references and pins.
#include "PeltaTestSupport.h"

#include <climits>

namespace {

using namespace pelta_test;

// Argument-dependent lookup does not reach this unnamed namespace, so the templates behind
// EXPECT_EQ would not find the operator; the tests write EXPECT_TRUE(a == b) instead.
bool operator==(const PeltaRect& a, const PeltaRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A grey image of 100 x 70 pixels in tiles of 64 x 64 gives two columns and two rows; the right
// column is 36 pixels wide and the bottom row 6 high.
class PeltaTiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Released cannot be assigned, so its object is filled in directly, the manager first
        // because the image is made from it.
        manager.object = MakeManager(folder, 1, 4096);
        image.object = MakeImage(manager.get(), 0, kGray8, 100, 70);
    }

    // Hides the free helper of the same name inside the tests. The caller releases the tile.
    IPeltaTile* Tile(int column, int row) {
        IPeltaTile* tile = nullptr;
        EXPECT_TRUE(Entries(image->GetTile(&tile, column, row)).empty());
        return tile;
    }

    // Destroyed in reverse: the image before its manager, the manager before the folder of its
    // swap file.
    TempFolder folder;
    Released<IPeltaManager> manager;
    Released<IPeltaImage> image;
};

TEST_F(PeltaTiles, RectanglesAreCutAtTheImageEdges) {
    const struct {
        int column, row;
        PeltaRect rect;
    } cases[] = {
        {0, 0, {0, 0, 64, 64}}, {1, 0, {64, 0, 100, 64}}, {0, 1, {0, 64, 64, 70}}, {1, 1, {64, 64, 100, 70}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + "," + std::to_string(c.row));
        IPeltaTile* tile = Tile(c.column, c.row);
        PeltaRect rect{};
        tile->GetRect(&rect);
        EXPECT_TRUE(rect == c.rect);
        // Numbers run row by row from 1 across two columns: column 1, row 1 gives 1 * 2 + 1 + 1 =
        // 4.
        EXPECT_EQ(tile->GetKey().number, static_cast<std::uint64_t>(c.row * 2 + c.column + 1));
        // A row keeps its full 64 bytes even in the right column, where only 36 pixels belong to
        // the image.
        EXPECT_EQ(tile->GetRowBytes(), 64);
        tile->Release();
    }
}

TEST_F(PeltaTiles, ANewTileIsDirtyAsAWholeAndEmpty) {
    IPeltaTile* tile = Tile(1, 1);
    PeltaRect dirty{};
    EXPECT_TRUE(tile->GetDirtyRect(&dirty));
    // The dirty area is in image coordinates and already cut at the edges.
    EXPECT_TRUE(dirty == (PeltaRect{64, 64, 100, 70}));
    EXPECT_TRUE(tile->IsEmpty());
    EXPECT_FALSE(tile->IsResident());
    EXPECT_FALSE(tile->HasSwapSlot());
    tile->Release();
}

TEST_F(PeltaTiles, DirtyAreaRules) {
    const PeltaRect whole{0, 0, 64, 64};
    // Two areas merge into the smallest rectangle around both: {2, 3, 10, 12} and {20, 1, 30, 5}
    // take the lesser left and top and the greater right and bottom, giving {2, 1, 30, 12}.
    const struct {
        const char* name;
        std::vector<PeltaRect> added;  // after ClearDirty
        bool dirty;
        PeltaRect shown;
    } cases[] = {
        {"nothing added", {}, false, {0, 0, 0, 0}},
        {"one rectangle", {{2, 3, 10, 12}}, true, {2, 3, 10, 12}},
        {"clipped to the tile", {{-5, 60, 10, 90}}, true, {0, 60, 10, 64}},
        {"grows to hold both", {{2, 3, 10, 12}, {20, 1, 30, 5}}, true, {2, 1, 30, 12}},
        {"the tile's rectangle on a clean tile", {whole}, true, whole},
        {"the tile's rectangle on a dirty part", {{2, 3, 10, 12}, whole}, true, whole},
        {"wholly outside marks nothing", {{70, 70, 90, 90}}, false, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IPeltaTile* tile = Tile(0, 0);
        // A new tile is dirty as a whole, which would swallow whatever is added, so each case
        // starts from a clean one.
        tile->ClearDirty();
        for (const PeltaRect& rect : c.added) tile->AddDirtyRect(&rect);
        // Starts at ones, so a clean tile has to write the zeros itself.
        PeltaRect shown{1, 1, 1, 1};
        EXPECT_EQ(tile->GetDirtyRect(&shown), c.dirty);
        EXPECT_TRUE(shown == c.shown);
        tile->Release();
    }
}

TEST_F(PeltaTiles, AReleasedTileStaysInItsImage) {
    IPeltaTile* tile = Tile(0, 0);
    tile->Release();
    tile->Release();  // already 0: stays 0
    IPeltaTile* found = nullptr;
    ASSERT_TRUE(Entries(image->FindTile(&found, 0, 0)).empty());
    // Dropping the last reference does not destroy the tile: the image still finds it at the same
    // address.
    EXPECT_EQ(found, tile);
    found->Release();
}

TEST_F(PeltaTiles, CacheModeAnswers) {
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        image->SetCacheMode(mode);
        IPeltaTile* tile = Tile(0, 0);
        EXPECT_EQ(tile->GetCacheMode(), mode);
        // Modes 1 and 2 both make the tile discardable; only mode 2 also puts it first for
        // eviction.
        EXPECT_EQ(tile->IsDiscardable(), mode != 0);
        EXPECT_EQ(tile->IsEvictedFirst(), mode == 2);
        tile->Release();
    }
}

TEST_F(PeltaTiles, APinnedTileKeepsItsDataWhenDiscarded) {
    IPeltaTile* tile = Tile(0, 0);
    void* data = nullptr;
    ASSERT_TRUE(Entries(tile->LockData(&data, nullptr)).empty());
    static_cast<unsigned char*>(data)[0] = 42;
    // The lock pins the tile, so the discard is refused and the byte written through the pointer
    // survives.
    EXPECT_EQ(Entries(tile->DiscardData()), LibraryCode(kPeltaCodeBadArgument));
    EXPECT_TRUE(tile->IsResident());
    EXPECT_EQ(static_cast<unsigned char*>(data)[0], 42);
    EXPECT_TRUE(Entries(tile->UnlockData()).empty());
    EXPECT_TRUE(Entries(tile->DiscardData()).empty());  // unpinned, without a swap copy: gone
    EXPECT_TRUE(tile->IsEmpty());
    tile->Release();
}

TEST_F(PeltaTiles, LockDataHandsOutTheEndOfTheBlock) {
    IPeltaTile* tile = Tile(0, 0);
    void* data = nullptr;
    void* end = nullptr;
    ASSERT_TRUE(Entries(tile->LockData(&data, &end)).empty());
    // The end handed out lies 4092 bytes past the data, four short of the 4096-byte block.
    EXPECT_EQ(static_cast<char*>(end) - static_cast<char*>(data), 4096 - 4);
    EXPECT_TRUE(Entries(tile->UnlockData()).empty());
    tile->Release();
}

TEST_F(PeltaTiles, CountsAtTheirLimitRefuseInsteadOfWrapping) {
    IPeltaTile* tile = Tile(0, 0);
    // Reaches behind the interface to set the counters directly, as counting up to the limit by
    // calls would take billions of them.
    auto* inside = static_cast<pelta::CPeltaTile*>(tile);
    inside->references = UINT32_MAX;
    IPeltaTile* again = nullptr;
    EXPECT_EQ(Entries(image->GetTile(&again, 0, 0)), LibraryCode(kPeltaCodeBadArgument));
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(inside->references.load(), UINT32_MAX);
    // Back to the one reference this test holds, so the final Release matches it.
    inside->references = 1;
    void* data = nullptr;
    ASSERT_TRUE(Entries(tile->LockData(&data, nullptr)).empty());
    inside->pins = UINT32_MAX;
    EXPECT_EQ(Entries(tile->LockData(&data, nullptr)), LibraryCode(kPeltaCodeBadArgument));
    EXPECT_EQ(inside->pins.load(), UINT32_MAX);
    // Back to the single successful lock, so that one UnlockData leaves the tile unlocked.
    inside->pins = 1;
    EXPECT_TRUE(Entries(tile->UnlockData()).empty());
    EXPECT_FALSE(tile->IsLocked());
    tile->Release();
}

}  // namespace
