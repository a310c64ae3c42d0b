// The test pictures: desktop-base's PNG through a netpbm pipeline, read as one picture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"

namespace pelta_test {

inline const char* const kPicture = "/usr/share/desktop-base/softwaves-theme/grub/grub-16x9.png";

struct Netpbm {
    std::string magic;
    int width = 0;
    int height = 0;
    int maxval = 1;
    std::vector<std::uint8_t> raster;
};

// Runs a netpbm pipeline that starts from the picture (`filters`: the rest of the pipeline, such
// as " | ppmtopgm") and reads the one picture it writes.
inline Netpbm Decode(const char* filters) {
    Netpbm picture;
    std::string bytes;
    // The picture's path travels as the shell's $0, not inside the pipeline's text.
    if (orvel::test::runProgram({"sh", "-c", std::string("pngtopnm \"$0\"") + filters, kPicture}, &bytes) !=
        0) {
        ADD_FAILURE() << "cannot run pngtopnm" << filters;
        return picture;
    }
    std::istringstream header(bytes);
    header >> picture.magic >> picture.width >> picture.height;
    if (picture.magic != "P4") header >> picture.maxval;
    const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;  // one whitespace byte
    if (header.fail() || start > bytes.size()) {
        ADD_FAILURE() << "no picture from pngtopnm" << filters;
        return picture;
    }
    picture.raster.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
    return picture;
}

// Packs one pixel a byte (0 or 1) into a PBM raster's rows, and back.
inline std::vector<std::uint8_t> UnpackBits(const std::vector<std::uint8_t>& raster, int width, int height) {
    const int packedRow = (width + 7) / 8;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y) * width + x] =
                (raster[static_cast<std::size_t>(y) * packedRow + x / 8] >> (7 - x % 8)) & 1;
    return pixels;
}

inline std::vector<std::uint8_t> PackBits(const std::vector<std::uint8_t>& pixels, int width, int height) {
    const int packedRow = (width + 7) / 8;
    std::vector<std::uint8_t> raster(static_cast<std::size_t>(packedRow) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            raster[static_cast<std::size_t>(y) * packedRow + x / 8] |=
                static_cast<std::uint8_t>(pixels[static_cast<std::size_t>(y) * width + x] << (7 - x % 8));
    return raster;
}

}  // namespace pelta_test
