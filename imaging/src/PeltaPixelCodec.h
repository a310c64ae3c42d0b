// Pixels by format inside tile rows: tile sides, single pixels, packed runs.
#pragma once

#include <Pelta/PeltaTypes.h>

#include <cstdint>

namespace pelta {

// The format whose tile blocks end in 4 bytes that are not pixels.
constexpr int kFormatWithTrailer = 0x08080206;

// Pixels per tile edge for a block of `blockSize` bytes; 0 when not even one pixel fits.
int TileSideFor(int format, int blockSize);

// Reads or writes the pixel at `x` of a tile row as the format says; formats the library
// does not name leave the pixel (or the row) as it was.
void ReadPixel(const std::uint8_t* row, int x, int format, PeltaPixel* pixel);
void WritePixel(std::uint8_t* row, int x, int format, const PeltaPixel& pixel);

// Pixels narrower than a byte sit in tile rows from the most significant bit down; buffers
// hold them one per byte. These move `count` of them from (or to) pixel `first` of a row.
void UnpackPixels(const std::uint8_t* row, int first, int count, int bitsPerPixel, std::uint8_t* out);
void PackPixels(const std::uint8_t* in, int first, int count, int bitsPerPixel, std::uint8_t* row);

}  // namespace pelta
