// Real pictures through a budget far smaller than they are: every byte comes back.
#include "PeltaNetpbm.h"
#include "PeltaTestSupport.h"

#include <cstring>

namespace {

using namespace pelta_test;

// Writes the picture into a cache-mode-0 image of a 1 MiB budget, evicts every tile, runs the
// idle task to its end and reads everything back.
void RoundTrip(int format, int bytesPerPixel, const std::vector<std::uint8_t>& pixels, int width,
               int height) {
    TempFolder folder;
    Released<IPeltaManager> manager(MakeManager(folder, 1, 65536));
    Released<IPeltaImage> image(MakeImage(manager.get(), 0, format, width, height));
    // More than 2 MiB of pixels against a 1 MiB budget means the tiles can't all fit in the cache,
    // so the round trip has to go through the swap files.
    ASSERT_GT(pixels.size(), 2u * 1048576) << "the picture must be larger than the budget";
    const int rowBytes = width * bytesPerPixel;
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(rowBytes) * height);
    const PeltaRect all{0, 0, width, height};
    ASSERT_TRUE(Entries(image->WriteData(pixels.data(), rowBytes, &all)).empty());
    int evicted = 1 << 20;
    Entries(manager->FreeBlocks(&evicted));  // ends with 1005 once nothing is left
    EXPECT_GT(evicted, 0);
    int calls = 0;
    // The limit of 100000 calls keeps a task that goes on reporting more work from hanging the
    // test.
    for (bool more = true; more && calls < 100000; ++calls)
        ASSERT_TRUE(Entries(manager->IdleTask(&more)).empty());
    std::vector<std::uint8_t> read(pixels.size());
    ASSERT_TRUE(Entries(image->GetData(read.data(), rowBytes, all)).empty());
    EXPECT_TRUE(read == pixels);
    // The first pixel, the last one and one inside: for a 640 by 480 picture these are (0, 0),
    // (639, 479) and (213, 240).
    for (auto [x, y] :
         {std::pair{0, 0}, std::pair{width - 1, height - 1}, std::pair{width / 3, height / 2}}) {
        PeltaPixel pixel{};
        ASSERT_TRUE(Entries(image->GetPixel(&pixel, x, y)).empty());
        // With 640 pixels of 3 bytes a row takes 1920 bytes, so pixel (213, 240) starts at 240 *
        // 1920 + 213 * 3 = 461439.
        const std::size_t at =
            static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x) * bytesPerPixel;
        EXPECT_EQ(std::memcmp(pixel.value.bytes, &pixels[at], static_cast<std::size_t>(bytesPerPixel)), 0);
    }
}

TEST(PeltaPictures, TwentyFourBitPictureComesBackByteForByte) {
    const Netpbm picture = Decode("");
    ASSERT_EQ(picture.magic, "P6");
    RoundTrip(0x08060201, 3, picture.raster, picture.width, picture.height);
}

TEST(PeltaPictures, FortyEightBitPictureComesBackByteForByte) {
    // A maxval above 255 makes netpbm write two bytes a sample, so a pixel of three samples takes
    // 6 bytes. The round trip only compares bytes, so the order within a sample doesn't matter.
    const Netpbm picture = Decode(" | pamdepth 65535");
    ASSERT_EQ(picture.magic, "P6");
    ASSERT_EQ(picture.maxval, 65535);
    RoundTrip(0x10060201, 6, picture.raster, picture.width, picture.height);
}

TEST(PeltaPictures, OneBitPictureComesBackBitForBit) {
    const Netpbm picture = Decode(" | ppmtopgm | pamditherbw | pamtopnm");
    ASSERT_EQ(picture.magic, "P4");
    const int packedRow = (picture.width + 7) / 8;
    // PBM rows are padded to whole bytes: a width of 1921 would take 241 bytes a row. UnpackBits
    // indexes the raster by this size, so it is checked first.
    ASSERT_EQ(picture.raster.size(), static_cast<std::size_t>(packedRow) * picture.height);
    // The image's buffers hold one pixel a byte.
    const std::vector<std::uint8_t> pixels = UnpackBits(picture.raster, picture.width, picture.height);
    TempFolder folder;
    Released<IPeltaManager> manager(MakeManager(folder, 0, 4096));  // a few blocks of 4 KiB
    Released<IPeltaImage> image(MakeImage(manager.get(), 0, 0x01020001, picture.width, picture.height));
    const PeltaRect all{0, 0, picture.width, picture.height};
    ASSERT_TRUE(Entries(image->WriteData(pixels.data(), picture.width, &all)).empty());
    std::vector<std::uint8_t> read(pixels.size());
    ASSERT_TRUE(Entries(image->GetData(read.data(), picture.width, all)).empty());
    // PackBits leaves the padding bits at a row's end zero, so the comparison also needs zeros
    // there in the raster that Decode read.
    EXPECT_TRUE(PackBits(read, picture.width, picture.height) == picture.raster);
}

}  // namespace
