/*
 * Loads, creates, samples, saves and compares cairo image surfaces. A PNG file is collected in
 * memory by fromPngFile and passed to fromPngData, which checks the header's size before cairo
 * decodes the bytes through readPng. An Image takes over the surface it is given and destroys it
 * through its deleter. Loading and saving report failure by nullopt or false, with a reason if the
 * caller passed an error pointer.
 */
#include "orvel/ui/image.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace orvel::ui {

namespace {

constexpr int kMaximumSide = 16384;
constexpr std::size_t kMaximumPngBytes = 64 * 1024 * 1024;

struct PngReader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

// Cairo asks for exact amounts, so a request beyond the remaining bytes is an error, not a short
// read. The position never passes the size, which keeps the unsigned subtraction from wrapping.
cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  if (reader->bytes.size() - reader->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes.data() + reader->at, length);
  reader->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// The width and height from a PNG's header, checked before cairo allocates the pixels.
bool pngHeaderSize(std::span<const std::uint8_t> bytes, std::uint32_t& w, std::uint32_t& h) {
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // 24 bytes cover the signature (8), chunk length (4), chunk type (4), width (4) and height (4).
  if (bytes.size() < 24 || std::memcmp(bytes.data(), signature, 8) != 0) return false;
  if (std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return false;
  const auto be32 = [&](std::size_t at) {
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
           std::uint32_t(bytes[at + 2]) << 8 | std::uint32_t(bytes[at + 3]);
  };
  w = be32(16);
  h = be32(20);
  return true;
}

}  // namespace

Image::Image(cairo_surface_t* adopted) : surface_(adopted, cairo_surface_destroy) {}

// Each side is clamped to 1 through 16384, so a request for 0 by 20000 makes 1 by 16384.
Image::Image(int width, int height)
    : Image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::clamp(width, 1, kMaximumSide),
                                       std::clamp(height, 1, kMaximumSide))) {}

std::optional<Image> Image::fromPngData(std::span<const std::uint8_t> bytes, std::string* error) {
  std::uint32_t w = 0, h = 0;
  if (!pngHeaderSize(bytes, w, h)) {
    if (error) *error = "not a PNG image";
    return std::nullopt;
  }
  if (w == 0 || h == 0 || w > kMaximumSide || h > kMaximumSide) {
    if (error)
      *error = "PNG image of " + std::to_string(w) + "x" + std::to_string(h) + " pixels is too large";
    return std::nullopt;
  }
  PngReader reader{bytes};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readPng, &reader);
  // Cairo reports failure through a surface in an error state, not a null pointer, so a failed
  // surface still has to be destroyed, after its status was read.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    if (error)
      *error = std::string("unreadable PNG image: ") + cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  return Image(surface);
}

std::optional<Image> Image::fromPngFile(const std::filesystem::path& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path.string();
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  char buffer[65536];
  // The last block is usually short: read then fails, but gcount still tells how many bytes to
  // keep.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    if (bytes.size() > kMaximumPngBytes) {
      if (error) *error = path.string() + " is too large";
      return std::nullopt;
    }
  }
  return fromPngData(bytes, error);
}

int Image::width() const { return cairo_image_surface_get_width(surface_.get()); }
int Image::height() const { return cairo_image_surface_get_height(surface_.get()); }

std::uint32_t Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width() || y >= height()) return 0;
  // Cairo wants pending drawing flushed before its pixel memory is read directly.
  cairo_surface_flush(surface_.get());
  const auto* row =
      cairo_image_surface_get_data(surface_.get()) + y * cairo_image_surface_get_stride(surface_.get());
  std::uint32_t p;
  std::memcpy(&p, row + 4 * x, 4);
  const std::uint32_t a = p >> 24;
  // Stored colours are multiplied by alpha, so zero alpha keeps no colour and would divide by zero
  // below.
  if (a == 0) return 0;
  // Divides the alpha out again with rounding: colour 64 at alpha 128 gives (16320 + 64) / 128 =
  // 128.
  const auto un = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
  return a << 24 | un((p >> 16) & 0xff) << 16 | un((p >> 8) & 0xff) << 8 | un(p & 0xff);
}

bool Image::savePng(const std::filesystem::path& path, std::string* error) const {
  const auto status = cairo_surface_write_to_png(surface_.get(), path.c_str());
  if (status == CAIRO_STATUS_SUCCESS) return true;
  if (error) *error = "cannot write " + path.string() + ": " + cairo_status_to_string(status);
  return false;
}

ImageDifference compareImages(const Image& a, const Image& b, int tolerance) {
  ImageDifference d;
  if (a.width() != b.width() || a.height() != b.height()) {
    d.sameSize = false;
    d.largestChannelDifference = 255;
    // Images of different size are not sampled. The larger area counts as different, so 10x10
    // against 5x30 reports 150 pixels.
    d.pixelsOverTolerance = std::max(long(a.width()) * a.height(), long(b.width()) * b.height());
    return d;
  }
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const std::uint32_t pa = a.pixel(x, y), pb = b.pixel(x, y);
      int worst = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        worst = std::max(worst, std::abs(int((pa >> shift) & 0xff) - int((pb >> shift) & 0xff)));
      }
      d.largestChannelDifference = std::max(d.largestChannelDifference, worst);
      // A pixel counts once, by its worst channel, alpha included; a difference equal to the
      // tolerance passes.
      if (worst > tolerance) ++d.pixelsOverTolerance;
    }
  }
  return d;
}

}  // namespace orvel::ui
