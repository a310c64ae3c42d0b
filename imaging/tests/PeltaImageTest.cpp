// Tiled images: geometry, pixels of every named format, rectangles, limits and notifications.
#include "PeltaTestSupport.h"

#include <Pelta/IPeltaConnections.h>
#include <Pelta/IPeltaDataDestination.h>

#include <climits>
#include <cstring>
#include <numeric>

namespace {

using namespace pelta_test;

constexpr int kRgb24 = 0x08060201;
constexpr int kTrailer32 = 0x08080206;

class PeltaImages : public ::testing::Test {
protected:
    // 64 KiB blocks fix the tile sides the tests below count on: 147 pixels for kRgb24, 256 for
    // kGray8 and 720 for one-bit pixels. Another block size here would move the tile positions,
    // key numbers and row bytes they expect.
    void SetUp() override { manager.object = MakeManager(folder, 16, 65536); }

    // The fixture keeps the reference and the caller borrows the pointer, so a test must not
    // release an image it gets here. Tests that release an image themselves create it through the
    // manager instead. The unique_ptr lets the vector grow without moving the Released holders.
    IPeltaImage* Image(int format, int width, int height, int cacheMode = 0) {
        images.emplace_back(std::make_unique<Released<IPeltaImage>>(
            MakeImage(manager.get(), cacheMode, format, width, height)));
        return images.back()->get();
    }

    // Members are destroyed from the last to the first: the images go before their manager, and
    // the manager before the folder it was made with. Keep this order when adding members.
    TempFolder folder;
    Released<IPeltaManager> manager;
    std::vector<std::unique_ptr<Released<IPeltaImage>>> images;
};

// The side is the largest whose rows, in whole bytes, fit one block. For kRgb24, 147 x 147 x 3 is
// 64827 bytes and fits 65536, while 148 x 148 x 3 is 65712 and does not. At one bit per pixel, 720
// rows of 90 bytes take 64800, but 721 rows of 91 would take 65611. kTrailer32 needs room beyond
// its four bytes a pixel: 128 would fill the block exactly, so it gets 127, and a single pixel
// needs 8 bytes, not 4.
TEST_F(PeltaImages, TileSideFollowsTheFormatAndTheBlockSize) {
    const struct {
        int format;
        int blockSize;
        int side;  // 0: refused
    } cases[] = {
        {kRgb24, 65536, 147},
        {0x08080202, 65536, 128},
        {kTrailer32, 65536, 127},
        {0x10060201, 65536, 104},
        {kGray8, 65536, 256},
        {0x01020001, 65536, 720},
        {kRgb24, 4096, 36},
        {kTrailer32, 8, 1},
        {kTrailer32, 7, 0},
        {0x10060201, 5, 0},
        {0, 65536, 0},
        {0x00010003, 65536, 147},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " in " + std::to_string(c.blockSize));
        // Each case needs a manager with its own block size. It shares the folder with the
        // fixture's manager, which is still alive, hence the separate file name.
        Released<IPeltaManager> small(MakeManager(folder, 1, c.blockSize, 0, "side.tmp"));
        IPeltaImage* made = nullptr;
        ASSERT_TRUE(Entries(small->CreateImage(&made, 0)).empty());
        Released<IPeltaImage> image(made);
        // The result is kept rather than asserted, because some formats here must be refused.
        // GetTileSize has to succeed even then and report 0; starting `side` at -1 shows that the
        // 0 was really written.
        const auto failure = Entries(image->SetFormat(c.format));
        int side = -1;
        ASSERT_TRUE(Entries(image->GetTileSize(&side)).empty());
        EXPECT_EQ(side, c.side);
        EXPECT_EQ(failure.empty(), c.side != 0);
    }
}

// With a side of 147 the image has 3 columns and 2 rows. The last column starts at 294, which
// leaves 6 pixels of width. Keys count row by row from 1, so column 2 of row 1 is 1 * 3 + 2 + 1 =
// 6.
TEST_F(PeltaImages, GeometryOfThreeHundredByTwoHundred) {
    IPeltaImage* image = Image(kRgb24, 300, 200);
    int side = 0;
    ASSERT_TRUE(Entries(image->GetTileSize(&side)).empty());
    EXPECT_EQ(side, 147);
    IPeltaTile* tile = nullptr;
    ASSERT_TRUE(Entries(image->GetTile(&tile, 2, 1)).empty());
    PeltaRect rect{};
    tile->GetRect(&rect);
    EXPECT_EQ(rect.right - rect.left, 6);
    EXPECT_EQ(tile->GetKey().number, 6u);
    tile->Release();
    EXPECT_FALSE(Entries(image->GetTile(&tile, 3, 0)).empty());  // only 3 across
    EXPECT_FALSE(Entries(image->GetTile(&tile, 0, 2)).empty());  // only 2 down
}

TEST_F(PeltaImages, ShrinkingDeletesTheTilesBeyondAndMarksTheRestDirty) {
    IPeltaImage* image = Image(kGray8, 512, 512);
    IPeltaTile* kept = nullptr;
    IPeltaTile* lost = nullptr;
    ASSERT_TRUE(Entries(image->GetTile(&kept, 0, 0)).empty());
    ASSERT_TRUE(Entries(image->GetTile(&lost, 1, 1)).empty());
    // Cleared first, so that the dirty mark found at the end can have come from SetSize alone.
    kept->ClearDirty();
    // Release ends the access and leaves the tile with the image, which is why `kept` can still be
    // asked after the resize. `lost` lies outside the new 256 x 256 size and must not be touched
    // again.
    kept->Release();
    lost->Release();
    ASSERT_TRUE(Entries(image->SetSize(256, 256)).empty());
    int tiles = 0;
    ASSERT_TRUE(Entries(manager->GetTileCount(&tiles)).empty());
    EXPECT_EQ(tiles, 1);
    EXPECT_TRUE(kept->GetDirtyRect(nullptr));
}

TEST_F(PeltaImages, ASizeBeforeAFormatMakesNoTilesUntilTheFormatComes) {
    IPeltaImage* image = nullptr;
    ASSERT_TRUE(Entries(manager->CreateImage(&image, 0)).empty());
    Released<IPeltaImage> held(image);
    // Without a format there is no tile side yet, so the size is accepted and remembered, but
    // GetTile fails until SetFormat supplies the rest.
    ASSERT_TRUE(Entries(image->SetSize(300, 300)).empty());
    IPeltaTile* tile = nullptr;
    EXPECT_FALSE(Entries(image->GetTile(&tile, 0, 0)).empty());
    ASSERT_TRUE(Entries(image->SetFormat(kGray8)).empty());
    // FindTile reports a tile that was not made yet as null without failing; GetTile on the same
    // position makes it. At 300 x 300 with a side of 256 the grid is 2 x 2, so (1, 1) is its last
    // tile.
    ASSERT_TRUE(Entries(image->FindTile(&tile, 1, 1)).empty());
    EXPECT_EQ(tile, nullptr);  // never accessed
    ASSERT_TRUE(Entries(image->GetTile(&tile, 1, 1)).empty());
    ASSERT_NE(tile, nullptr);
    tile->Release();
}

TEST_F(PeltaImages, PositionsOutsideTheImageAreRefused) {
    IPeltaImage* image = Image(kRgb24, 300, 200);
    IPeltaImage* other = Image(kRgb24, 300, 200);
    IPeltaTile* tile = nullptr;
    PeltaPixel pixel{};
    std::vector<unsigned char> buffer(300 * 200 * 3);
    // One column too far: 301 against a width of 300. Its row is 51 pixels, and the 153 row bytes
    // passed with it are exactly 51 * 3, so the position is what gets refused and not the row
    // length.
    const PeltaRect beyond{250, 150, 301, 200};
    const PeltaRect reversed{10, 10, 5, 20};
    const struct {
        const char* name;
        IPeltaError* failure;
    } cases[] = {
        {"column -1", image->GetTile(&tile, -1, 0)},
        {"row beyond", image->GetTile(&tile, 0, 2)},
        {"key 0", image->GetTileByKey(&tile, {image, 0})},
        {"key beyond the table", image->GetTileByKey(&tile, {image, 7})},
        {"key of another image", image->GetTileByKey(&tile, {other, 1})},
        {"lock beyond", image->LockTileData(nullptr, 3, 0, nullptr)},
        {"pixel right of the image", image->SetPixel(&pixel, 300, 0)},
        {"pixel above the image", image->SetPixel(&pixel, 5, -1)},
        {"read pixel outside", image->GetPixel(&pixel, 0, 200)},
        {"write beyond", image->WriteData(buffer.data(), 153, &beyond)},
        {"write reversed", image->WriteData(buffer.data(), 900, &reversed)},
        {"read beyond", image->GetData(buffer.data(), 153, beyond)},
        {"row bytes too few", image->GetData(buffer.data(), 10, {0, 0, 300, 1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Entries(c.failure), LibraryCode(kPeltaCodeBadArgument));
    }
    // Finding differs from getting: the same key 7 that GetTileByKey refuses is simply not found
    // here.
    ASSERT_TRUE(Entries(image->FindTileByKey(&tile, {image, 7})).empty());
    EXPECT_EQ(tile, nullptr);
}

TEST_F(PeltaImages, SizesThatOverflowAreRefused) {
    IPeltaImage* image = Image(kGray8, 10, 10);
    EXPECT_EQ(Entries(image->SetSize(INT_MAX, INT_MAX)), LibraryCode(kPeltaCodeBadArgument));
    EXPECT_EQ(Entries(image->SetSize(-1, 5)), LibraryCode(kPeltaCodeBadArgument));
    int width = 0;
    int height = 0;
    // A refused size leaves the old one in place.
    ASSERT_TRUE(Entries(image->GetSize(&width, &height)).empty());
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 10);
    IPeltaImage* wide = Image(kRgb24, 10, 10);
    int rowBytes = -1;
    // Here the row length itself overflows, at three bytes for each of INT_MAX pixels. In the next
    // call a row of 150000 bytes would fit an int and the total does not. Both return 0 and leave
    // rowBytes as it was.
    EXPECT_EQ(wide->GetDataSize(INT_MAX, 2, &rowBytes), 0);
    EXPECT_EQ(wide->GetDataSize(50000, 50000, &rowBytes), 0);  // 7.5 GB
    EXPECT_EQ(rowBytes, -1);
}

// Pixels below eight bits take a whole byte each in a caller's buffer, though tiles pack them: a
// 10 x 4 rectangle of one-bit pixels has rows of 10 bytes and 40 bytes in all.
TEST_F(PeltaImages, DataSizeIsWholeBytesPerPixel) {
    const struct {
        int format;
        int rowBytes;
        int size;
    } cases[] = {{0x01020001, 10, 40}, {kRgb24, 30, 120}, {0x10060201, 60, 240}, {0x04020100, 10, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        IPeltaImage* image = Image(c.format, 10, 4);
        int rowBytes = 0;
        EXPECT_EQ(image->GetRectDataSize(10, 4, &rowBytes), c.size);
        EXPECT_EQ(rowBytes, c.rowBytes);
    }
}

TEST_F(PeltaImages, BitsAndRowBytesOfTheFormats) {
    EXPECT_EQ(IPeltaDataSource::GetBitsPerPixel(kRgb24), 24);
    EXPECT_EQ(IPeltaDataSource::GetBitsPerPixel(0x10060205), 48);
    EXPECT_EQ(IPeltaDataSource::GetBitsPerPixel(0x01020001), 1);
    EXPECT_EQ(IPeltaDataSource::GetBitsPerPixel(0x00010003), 24);
    EXPECT_EQ(IPeltaDataSource::GetBitsPerPixel(0), 0);
    int rowBytes = 0;
    // The row bytes are those of a tile, not of the image: 720 one-bit pixels make 90 bytes even
    // though the image is 10 wide.
    ASSERT_TRUE(Entries(Image(0x01020001, 10, 10)->GetRowBytes(&rowBytes)).empty());
    EXPECT_EQ(rowBytes, 90);  // 720 pixels a row
    ASSERT_TRUE(Entries(Image(kGray8, 10, 10)->GetRowBytes(&rowBytes)).empty());
    EXPECT_EQ(rowBytes, 256);
}

// Bytes not given stay zero. The list must not be longer than the value's byte array, as nothing
// here checks it.
PeltaPixel Pixel(int format, std::initializer_list<int> bytes) {
    PeltaPixel pixel{};
    pixel.format = format;
    int i = 0;
    for (int b : bytes) pixel.value.bytes[i++] = static_cast<std::uint8_t>(b);
    return pixel;
}

TEST_F(PeltaImages, EveryNamedFormatReadsBackWhatSetPixelWrote) {
    const int formats[] = {0x01020001, 0x01020100, 0x02020100, 0x04020100, 0x08020001, 0x08020100, 0x08060201,
                           0x08060203, 0x08060204, 0x08080202, 0x08080206, 0x10020001, 0x10020401, 0x10020402,
                           0x10020403, 0x10060201, 0x10060203, 0x10060204, 0x10060205};
    for (int format : formats) {
        SCOPED_TRACE(format);
        const int bits = IPeltaDataSource::GetBitsPerPixel(format);
        IPeltaImage* image = Image(format, 300, 300);
        PeltaPixel written{};
        written.format = format;
        const int bytes = bits >= 8 ? bits / 8 : 1;
        // Each byte gets its own value, so swapped samples show: C5, D6, E7, F8, then 09 and 1A
        // after wrapping past 255. The mask below keeps packed values in range, 0xC5 becoming 5 at
        // four bits and 1 at one or two.
        for (int i = 0; i < bytes; ++i) written.value.bytes[i] = static_cast<std::uint8_t>(0xC5 + 17 * i);
        if (bits < 8) written.value.bytes[0] &= static_cast<std::uint8_t>((1 << bits) - 1);
        for (auto [x, y] : {std::pair{0, 0}, std::pair{9, 3}, std::pair{299, 299}}) {
            ASSERT_TRUE(Entries(image->SetPixel(&written, x, y)).empty());
            PeltaPixel read{};
            ASSERT_TRUE(Entries(image->GetPixel(&read, x, y)).empty());
            EXPECT_EQ(read.format, format);
            EXPECT_EQ(std::memcmp(read.value.bytes, written.value.bytes, static_cast<std::size_t>(bytes)), 0);
        }
        // The pixel right of (9, 3) was not written and must still be zero. At one and two bits it
        // shares a byte with its neighbour, so a write that spilled over would show.
        PeltaPixel neighbour{};
        ASSERT_TRUE(Entries(image->GetPixel(&neighbour, 10, 3)).empty());
        EXPECT_EQ(neighbour.value.bytes[0], 0);
    }
}

TEST_F(PeltaImages, OneBitPixelsArePackedFromTheMostSignificantBit) {
    IPeltaImage* image = Image(0x01020001, 64, 8);
    const PeltaPixel one = Pixel(0x01020001, {1});
    ASSERT_TRUE(Entries(image->SetPixel(&one, 9, 2)).empty());
    void* data = nullptr;
    ASSERT_TRUE(Entries(image->LockTileData(&data, 0, 0, nullptr)).empty());
    // Row 2 starts at 180, as tile rows are 90 bytes even for an image 64 pixels wide. Pixel 9 is
    // the second pixel of byte 1, and counting from the top bit that gives 0x40.
    const auto* row = static_cast<const std::uint8_t*>(data) + 2 * 90;
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[1], 0x40);  // bit 6 of the second byte
    ASSERT_TRUE(Entries(image->UnlockTileData(0, 0)).empty());
}

TEST_F(PeltaImages, PackedPixelsReadFromTheirByte) {
    // The leftmost pixel sits in the highest bits: 0xA5 splits into 10 and 5 at four bits, and
    // 0x9C, binary 10 01 11 00, starts with 2 and 1 at two bits.
    const struct {
        int format;
        std::uint8_t firstByte;
        int x0, x1;
    } cases[] = {{0x01020001, 0x80, 1, 0}, {0x04020100, 0xA5, 10, 5}, {0x02020100, 0x9C, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        IPeltaImage* image = Image(c.format, 16, 16);
        void* data = nullptr;
        ASSERT_TRUE(Entries(image->LockTileData(&data, 0, 0, nullptr)).empty());
        *static_cast<std::uint8_t*>(data) = c.firstByte;
        ASSERT_TRUE(Entries(image->UnlockTileData(0, 0)).empty());
        PeltaPixel pixel{};
        ASSERT_TRUE(Entries(image->GetPixel(&pixel, 0, 0)).empty());
        EXPECT_EQ(pixel.value.bytes[0], c.x0);
        ASSERT_TRUE(Entries(image->GetPixel(&pixel, 1, 0)).empty());
        EXPECT_EQ(pixel.value.bytes[0], c.x1);
    }
}

// A buffer of `width` x `height` pixels of `bytes` bytes, every byte different from its
// neighbours (values below `modulo`).
std::vector<std::uint8_t> Pattern(int width, int height, int bytes, int modulo = 251) {
    // The cast comes first so that the product is worked out in size_t and not in int.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(width) * height * bytes);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>((i * 7 + i / 13) % modulo);
    return data;
}

TEST_F(PeltaImages, RectanglesGoInAndComeOutAcrossTiles) {
    const struct {
        int format;
        int bytes;
        int modulo;
    } cases[] = {{kRgb24, 3, 251},   {kTrailer32, 4, 251}, {0x10060201, 6, 251}, {0x01020001, 1, 2},
                 {0x02020100, 1, 4}, {0x04020100, 1, 16},  {kGray8, 1, 251}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        IPeltaImage* image = Image(c.format, 1500, 300);
        // Starting at x = 7 puts the first one-bit pixel in the last bit of a byte, so packed rows
        // begin in the middle of a byte as well as crossing tiles.
        const PeltaRect rect{7, 5, 1499, 290};  // reaches into the last tile column and row
        const int width = rect.right - rect.left;
        const int height = rect.bottom - rect.top;
        const auto written = Pattern(width, height, c.bytes, c.modulo);
        ASSERT_TRUE(Entries(image->WriteData(written.data(), width * c.bytes, &rect)).empty());
        // The 16 extra bytes are a guard: GetData must leave 0xEE standing right after the last
        // pixel.
        std::vector<std::uint8_t> read(written.size() + 16, 0xEE);
        ASSERT_TRUE(Entries(image->GetData(read.data(), width * c.bytes, rect)).empty());
        EXPECT_EQ(std::memcmp(read.data(), written.data(), written.size()), 0);
        EXPECT_EQ(read[written.size()], 0xEE);  // nothing beyond the rectangle
        // Every position agrees with GetPixel.
        for (auto [x, y] : {std::pair{7, 5}, std::pair{1498, 289}, std::pair{730, 150}}) {
            PeltaPixel pixel{};
            ASSERT_TRUE(Entries(image->GetPixel(&pixel, x, y)).empty());
            // Turns an image position into an offset in the caller's buffer, whose rows are as
            // wide as the rectangle. For kRgb24, (730, 150) becomes (145 * 1492 + 723) * 3 =
            // 651189. As right and bottom are exclusive, (1498, 289) is the last pixel.
            const std::size_t at =
                (static_cast<std::size_t>(y - rect.top) * width + (x - rect.left)) * c.bytes;
            EXPECT_EQ(std::memcmp(pixel.value.bytes, &written[at], static_cast<std::size_t>(c.bytes)), 0);
        }
    }
}

TEST_F(PeltaImages, AnEmptyRectangleReadsAndWritesNothing) {
    IPeltaImage* image = Image(kGray8, 10, 10);
    std::uint8_t buffer[4] = {1, 2, 3, 4};
    EXPECT_TRUE(Entries(image->GetData(buffer, 0, {3, 3, 3, 8})).empty());
    // This one lies wholly outside the 10 x 10 image and still succeeds, so a rectangle of no
    // width is accepted whatever its position, and with 0 row bytes.
    const PeltaRect empty{500, 500, 500, 600};
    EXPECT_TRUE(Entries(image->WriteData(buffer, 0, &empty)).empty());
    EXPECT_EQ(buffer[0], 1);
}

TEST_F(PeltaImages, PalettesCompareTheirSamplesByFormat) {
    PeltaPalette a{};
    PeltaPalette b{};
    a.count = b.count = 2;
    a.format = b.format = 0x08020100;
    a.entries[0].value.bytes[0] = 1;
    EXPECT_TRUE(a == b);  // an indexed format compares count and format only
    a.format = b.format = kRgb24;
    // Outside the indexed format the samples count too: entry 0 holds 1 in one palette and 0 in
    // the other.
    EXPECT_FALSE(a == b);
    b.entries[0].value.bytes[0] = 1;
    b.entries[0].value.bytes[3] = 9;  // not a sample of a 24-bit entry
    EXPECT_TRUE(a == b);
    b.entries[2].value.bytes[0] = 5;  // beyond the count
    EXPECT_TRUE(a == b);
    b.count = 3;
    EXPECT_FALSE(a == b);
}

// Records every notification it receives.
class RecordingDestination : public IPeltaDataDestination {
public:
    // What `data` points to depends on the message, so each cast must match its message. The
    // values are copied during the call, for the test to read after the image is gone.
    IPeltaError* ReceiveDataNotification(IPeltaDataSource*, int message, void* data) override {
        messages.push_back(message);
        if (message == kPeltaSizeChanged) std::memcpy(size, data, sizeof size);
        if (message == kPeltaDataWritten) written = *static_cast<PeltaRect*>(data);
        if (message == kPeltaTransformChanged) transform = *static_cast<PeltaTransformChange*>(data);
        return nullptr;
    }
    std::vector<int> messages;
    int size[4] = {};
    PeltaRect written{};
    PeltaTransformChange transform{};
};

TEST_F(PeltaImages, ConnectedDestinationsHearOfEveryChange) {
    RecordingDestination destination;
    IPeltaImage* image = nullptr;
    // Created directly and not through Image(), because the test has to release it itself to see
    // the notification of its end.
    ASSERT_TRUE(Entries(manager->CreateImage(&image, 0)).empty());
    ASSERT_TRUE(Entries(PeltaDataConnect(image, &destination)).empty());
    ASSERT_TRUE(Entries(image->SetFormat(0x04020100)).empty());
    ASSERT_TRUE(Entries(image->SetSize(40, 30)).empty());
    ASSERT_TRUE(Entries(image->SetResolution(300.0)).empty());
    ASSERT_TRUE(Entries(image->SetTransform(true, true, 1.5)).empty());
    PeltaPalette palette{};
    ASSERT_TRUE(Entries(image->SetPalette(&palette)).empty());
    // Two rows of two indices, one byte each although the format packs them at four bits; hence
    // the row length of 2.
    const std::vector<std::uint8_t> indices(4, 7);
    const PeltaRect rect{1, 1, 3, 3};
    ASSERT_TRUE(Entries(image->WriteData(indices.data(), 2, &rect)).empty());
    image->Release();
    // One message for each step in turn: format 2, size 1, resolution 3, transform 4, palette 5,
    // written data 0, and 6 when the image is released. Connecting sends none.
    EXPECT_EQ(destination.messages, (std::vector<int>{2, 1, 3, 4, 5, 0, 6}));
    EXPECT_EQ(destination.size[2], 40);
    EXPECT_EQ(destination.size[3], 30);
    EXPECT_EQ(destination.written.right, 3);
    EXPECT_TRUE(destination.transform.newFlag && destination.transform.extraFlag);
    EXPECT_EQ(destination.transform.newValue, 1.5);
    int sources = -1;
    ASSERT_TRUE(Entries(PeltaGetDataSourceCount(&destination, &sources)).empty());
    EXPECT_EQ(sources, 0);  // the image left its connection when it was destroyed
}

// Asks the image about a tile whenever the manager tells of one.
class AskingObserver : public IPeltaStatusObserver {
public:
    // Calls back into the image from inside its own notification, so the image must be able to
    // answer while it is making or deleting a tile. The tile found is released at once, leaving no
    // access open that would hold it.
    IPeltaError* Notify(IPeltaManager*, int message, IPeltaTile* tile, void*, int) override {
        if (!image || !tile) return nullptr;
        IPeltaTile* found = nullptr;
        Entries(image->FindTile(&found, 0, 0));
        if (found) found->Release();
        messages.push_back(message);
        return nullptr;
    }
    IPeltaImage* image = nullptr;
    std::vector<int> messages;
};

TEST_F(PeltaImages, AnObserverMayAskTheImageWhileItsTilesComeAndGo) {
    AskingObserver observer;
    IPeltaImage* image = nullptr;
    ASSERT_TRUE(Entries(manager->CreateImage(&image, 1)).empty());
    ASSERT_TRUE(Entries(image->SetFormat(kGray8)).empty());
    ASSERT_TRUE(Entries(image->SetSize(512, 512)).empty());
    // Set before the observer is registered, since Notify ignores everything while `image` is
    // null.
    observer.image = image;
    ASSERT_TRUE(Entries(manager->SetObserver(&observer)).empty());
    Touch(image, 1, 1);                                      // made
    ASSERT_TRUE(Entries(image->SetSize(256, 256)).empty());  // deleted by the rebuild
    Touch(image, 0, 0);
    EXPECT_EQ(FreeBlocks(manager.get(), 1), 1);  // evicted and destroyed (cache mode 1)
    Touch(image, 0, 0);
    // Released while the observer is still registered, so that the last deletion is heard.
    image->Release();  // deleted with the image
    // The observer is a local and dies before the fixture's manager, which must not keep pointing
    // to it.
    Entries(manager->SetObserver(nullptr));
    // Tile (1, 1) is made once and tile (0, 0) twice, the second time after its eviction. The
    // three ends are the resize, the eviction and the release of the image.
    EXPECT_EQ(std::count(observer.messages.begin(), observer.messages.end(), kPeltaTileCreated), 3);
    EXPECT_EQ(std::count(observer.messages.begin(), observer.messages.end(), kPeltaTileDestroyed), 3);
}

}  // namespace
