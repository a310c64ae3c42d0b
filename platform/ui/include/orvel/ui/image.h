// A picture in memory (32-bit ARGB, premultiplied), read from and written as PNG.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "orvel/ui/geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace orvel::ui {

class Image {
 public:
  // A transparent image; sizes are capped (16384 a side) and at least 1.
  Image(int width, int height);
  // Nothing, with the reason, for a missing, unreadable or oversized file.
  static std::optional<Image> fromPngFile(const std::filesystem::path& path, std::string* error = nullptr);
  static std::optional<Image> fromPngData(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

  int width() const;
  int height() const;
  Size size() const { return {static_cast<double>(width()), static_cast<double>(height())}; }
  // Unpremultiplied 0xAARRGGBB at a pixel, rows counted from the top.
  std::uint32_t pixel(int x, int y) const;
  bool savePng(const std::filesystem::path& path, std::string* error = nullptr) const;
  cairo_surface_t* surface() const { return surface_.get(); }

 private:
  explicit Image(cairo_surface_t* adopted);
  std::shared_ptr<cairo_surface_t> surface_;
};

// How far two images differ: the largest difference of one channel at any pixel (0-255) and the
// number of pixels differing by more than `tolerance` in some channel. Different sizes: every
// pixel differs.
struct ImageDifference {
  int largestChannelDifference = 0;
  long pixelsOverTolerance = 0;
  bool sameSize = true;
};
ImageDifference compareImages(const Image& a, const Image& b, int tolerance);

}  // namespace orvel::ui
