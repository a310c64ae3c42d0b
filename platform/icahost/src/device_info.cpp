// The module bundle's device descriptions and the device picture.
#include <png.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "ICAHost/ICADeviceModule.h"
#include "icahost_state.h"
#include "orvel/plist.h"

// Looks up the device's own entry first, then "default". An entry that is not a dictionary is
// passed over like a missing one. `dictionary` is written only on success, and an exception
// becomes kICAMemoryFull because none may leave a noexcept function.
ICAError ICDCopyDeviceInfoDictionary(const std::string& deviceName,
                                     orvel::Value::Dictionary* dictionary) noexcept {
  if (!dictionary) return kICAParamError;
  try {
    orvel::PlistResult plist =
        orvel::readPlistFile(orvel::icahost::moduleBundle() / "Contents/Resources/DeviceInfo.plist");
    const orvel::Value::Dictionary* all = plist.value ? plist.value->asDictionary() : nullptr;
    if (!all) return kICAFileNotFound;
    for (const char* key : {deviceName.c_str(), "default"}) {
      auto entry = all->find(key);
      if (entry != all->end() && entry->second.asDictionary()) {
        *dictionary = *entry->second.asDictionary();
        return kICANoError;
      }
    }
    return kICAFileNotFound;
  } catch (...) {
    return kICAMemoryFull;
  }
}

// Reads a PNG through libpng, whatever the name suggests, and scales it into the caller's buffer.
// The caller sets width and height and supplies exactly four bytes per pixel: 48 by 48 needs a
// dataSize of 9216.
ICAError ICDCreateICAThumbnailFromICNS(const std::string& path, ICAThumbnail* thumbnail) noexcept {
  // Multiplying in 64 bits matters: 65536 by 65536 would wrap to 0 in 32 bits.
  if (!thumbnail || !thumbnail->data || thumbnail->width == 0 || thumbnail->height == 0 ||
      uint64_t(thumbnail->width) * thumbnail->height * 4 != thumbnail->dataSize)
    return kICAParamError;
  try {
    png_image image;
    // libpng requires the structure zeroed and its version set before reading begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // A relative name is one of the module bundle's resources.
    std::filesystem::path file(path);
    if (file.is_relative()) file = orvel::icahost::moduleBundle() / "Contents/Resources" / file;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return kICAFileNotFound;
    // Set between begin and finish, this makes libpng convert the picture to four bytes per pixel,
    // which the copy below counts on.
    image.format = PNG_FORMAT_RGBA;
    // Pictures beyond this are no icons; refusing them keeps a hostile file from taking the memory.
    constexpr uint32_t kLargestSide = 4096;
    if (image.width == 0 || image.height == 0 || image.width > kLargestSide || image.height > kLargestSide) {
      png_image_free(&image);
      return kICAParamError;
    }
    // At the largest size allowed, this takes 4096 * 4096 * 4 bytes, or 64 MiB.
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
      png_image_free(&image);
      return kICAParamError;
    }
    // Nearest-neighbour scaling: an icon picks its own sizes, this only fits it.
    for (uint32_t y = 0; y < thumbnail->height; ++y) {
      // Rounds down, so the result stays below image.height: fitting 128 rows into 48, the last
      // row, 47, reads 47 * 128 / 48 = 125.
      const uint32_t sy = uint32_t(uint64_t(y) * image.height / thumbnail->height);
      for (uint32_t x = 0; x < thumbnail->width; ++x) {
        const uint32_t sx = uint32_t(uint64_t(x) * image.width / thumbnail->width);
        std::memcpy(thumbnail->data + (size_t(y) * thumbnail->width + x) * 4,
                    pixels.data() + (size_t(sy) * image.width + sx) * 4, 4);
      }
    }
    return kICANoError;
  } catch (...) {
    return kICAMemoryFull;
  }
}
