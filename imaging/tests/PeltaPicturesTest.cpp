// Real pictures through a budget far smaller than they are: every byte comes back.
#include "PeltaTestSupport.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

namespace {

using namespace pelta_test;

const char* const kPicture = "/usr/share/desktop-base/softwaves-theme/grub/grub-16x9.png";

struct Netpbm {
    std::string magic;
    int width = 0;
    int height = 0;
    int maxval = 1;
    std::vector<std::uint8_t> raster;
};

// Runs a netpbm pipeline that starts from the picture and reads the one picture it writes.
Netpbm Decode(const char* filters) {
    char pipeline[512];
    std::snprintf(pipeline, sizeof pipeline, "pngtopnm %s%s", kPicture, filters);
    Netpbm picture;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(pipeline, "r"), ::pclose);
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << pipeline;
        return picture;
    }
    std::string bytes;
    char chunk[65536];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0;)
        bytes.append(chunk, got);
    std::istringstream header(bytes);
    header >> picture.magic >> picture.width >> picture.height;
    if (picture.magic != "P4") header >> picture.maxval;
    const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;  // one whitespace byte
    if (header.fail() || start > bytes.size()) {
        ADD_FAILURE() << "no picture from " << pipeline;
        return picture;
    }
    picture.raster.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
    return picture;
}

// Writes the picture into a cache-mode-0 image of a 1 MiB budget, evicts every tile, runs the
// idle task to its end and reads everything back.
void RoundTrip(int format, int bytesPerPixel, const std::vector<std::uint8_t>& pixels, int width,
               int height) {
    TempFolder folder;
    Released<IPeltaManager> manager(MakeManager(folder, 1, 65536));
    Released<IPeltaImage> image(MakeImage(manager.get(), 0, format, width, height));
    ASSERT_GT(pixels.size(), 2u * 1048576) << "the picture must be larger than the budget";
    const int rowBytes = width * bytesPerPixel;
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(rowBytes) * height);
    const PeltaRect all{0, 0, width, height};
    ASSERT_TRUE(Entries(image->WriteData(pixels.data(), rowBytes, &all)).empty());
    int evicted = 1 << 20;
    Entries(manager->FreeBlocks(&evicted));  // ends with 1005 once nothing is left
    EXPECT_GT(evicted, 0);
    int calls = 0;
    for (bool more = true; more && calls < 100000; ++calls)
        ASSERT_TRUE(Entries(manager->IdleTask(&more)).empty());
    std::vector<std::uint8_t> read(pixels.size());
    ASSERT_TRUE(Entries(image->GetData(read.data(), rowBytes, all)).empty());
    EXPECT_TRUE(read == pixels);
    for (auto [x, y] :
         {std::pair{0, 0}, std::pair{width - 1, height - 1}, std::pair{width / 3, height / 2}}) {
        PeltaPixel pixel{};
        ASSERT_TRUE(Entries(image->GetPixel(&pixel, x, y)).empty());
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
    const Netpbm picture = Decode(" | pamdepth 65535");
    ASSERT_EQ(picture.magic, "P6");
    ASSERT_EQ(picture.maxval, 65535);
    RoundTrip(0x10060201, 6, picture.raster, picture.width, picture.height);
}

TEST(PeltaPictures, OneBitPictureComesBackBitForBit) {
    const Netpbm picture = Decode(" | ppmtopgm | pamditherbw | pamtopnm");
    ASSERT_EQ(picture.magic, "P4");
    const int packedRow = (picture.width + 7) / 8;
    ASSERT_EQ(picture.raster.size(), static_cast<std::size_t>(packedRow) * picture.height);
    // The image's buffers hold one pixel a byte.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t byte = picture.raster[static_cast<std::size_t>(y) * packedRow + x / 8];
            pixels[static_cast<std::size_t>(y) * picture.width + x] = (byte >> (7 - x % 8)) & 1;
        }
    }
    TempFolder folder;
    Released<IPeltaManager> manager(MakeManager(folder, 0, 4096));  // a few blocks of 4 KiB
    Released<IPeltaImage> image(MakeImage(manager.get(), 0, 0x01020001, picture.width, picture.height));
    const PeltaRect all{0, 0, picture.width, picture.height};
    ASSERT_TRUE(Entries(image->WriteData(pixels.data(), picture.width, &all)).empty());
    std::vector<std::uint8_t> read(pixels.size());
    ASSERT_TRUE(Entries(image->GetData(read.data(), picture.width, all)).empty());
    std::vector<std::uint8_t> packed(picture.raster.size(), 0);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t bit = read[static_cast<std::size_t>(y) * picture.width + x];
            packed[static_cast<std::size_t>(y) * packedRow + x / 8] |=
                static_cast<std::uint8_t>(bit << (7 - x % 8));
        }
    }
    EXPECT_TRUE(packed == picture.raster);
}

}  // namespace
