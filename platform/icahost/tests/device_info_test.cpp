/*
 * Checks that a device's icon file becomes a 48 by 48 RGBA thumbnail in a buffer the caller
 * provides. A tiny PNG with a different colour in each quarter is written to a temporary folder
 * and scaled up, and the corners show whether rows, columns or channels were swapped. The refusals
 * cover unusable files and unusable thumbnail records.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <fstream>

#include "ICAHost/ICADeviceModule.h"
#include "TempFolder.h"

namespace {

// A 2×2 picture: red, green / blue, white.
void WritePng(const std::filesystem::path& path) {
  png_image image;
  // libpng's simplified interface wants the structure zeroed and its version set before use.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = image.height = 2;
  image.format = PNG_FORMAT_RGBA;
  const uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, nullptr));
}

TEST(DevicePicture, ScalesAPngInto48By48Rgba) {
  orvel::test::TempFolder folder;
  WritePng(folder.path() / "icon.png");
  // 48 × 48 pixels of 4 bytes each make 9216.
  std::vector<uint8_t> data(9216);
  ICAThumbnail thumbnail{48, 48, 9216, data.data()};
  ASSERT_EQ(ICDCreateICAThumbnailFromICNS((folder.path() / "icon.png").string(), &thumbnail), kICANoError);
  auto pixel = [&](int x, int y) {
    return std::vector<uint8_t>(&data[(y * 48 + x) * 4], &data[(y * 48 + x) * 4 + 4]);
  };
  EXPECT_EQ(pixel(0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(47, 0), (std::vector<uint8_t>{0, 255, 0, 255}));
  EXPECT_EQ(pixel(0, 47), (std::vector<uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(pixel(47, 47), (std::vector<uint8_t>{255, 255, 255, 255}));
}

TEST(DevicePicture, RefusesMissingBrokenFilesAndWrongRecords) {
  orvel::test::TempFolder folder;
  // The signature is right and the rest is not, so the failure comes from decoding and not from a
  // look at the first bytes.
  std::ofstream(folder.path() / "broken.png") << "\x89PNG\r\n\x1a\nnot really";
  std::vector<uint8_t> data(9216);
  ICAThumbnail thumbnail{48, 48, 9216, data.data()};
  EXPECT_NE(ICDCreateICAThumbnailFromICNS((folder.path() / "missing.png").string(), &thumbnail), kICANoError);
  EXPECT_NE(ICDCreateICAThumbnailFromICNS((folder.path() / "broken.png").string(), &thumbnail), kICANoError);
  // The buffer is large enough; it is the size stated in the record that must be refused.
  ICAThumbnail tooSmall{48, 48, 100, data.data()};
  WritePng(folder.path() / "icon.png");
  EXPECT_EQ(ICDCreateICAThumbnailFromICNS((folder.path() / "icon.png").string(), &tooSmall), kICAParamError);
  EXPECT_EQ(ICDCreateICAThumbnailFromICNS((folder.path() / "icon.png").string(), nullptr), kICAParamError);
}

}  // namespace
