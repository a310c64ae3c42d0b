// Judges of a stamped JPEG for the tests: what an in-place stamp may add to
// the stamp's own output (zero padding inside the new Exif segment, which
// that segment's length covers), and what exiftool's validation says.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "RunProgram.h"

namespace ovt::test {

// Where a JPEG's first APP1 Exif segment starts (its marker) and its length
// field, before the image data.
struct ExifSegment {
    std::size_t at = 0;
    std::size_t length = 0;
};

inline std::optional<ExifSegment> ExifSegmentOf(const std::string& jpeg) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(jpeg[at]); };
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && byte(at) == 0xFF) {
        if (byte(at + 1) == 0xFF) {
            ++at;
            continue;
        }
        if (byte(at + 1) == 0xDA) break;
        const std::size_t length = (std::size_t{byte(at + 2)} << 8) | byte(at + 3);
        if (byte(at + 1) == 0xE1 && jpeg.compare(at + 4, 6, std::string("Exif\0\0", 6)) == 0)
            return ExifSegment{at, length};
        at += 2 + length;
    }
    return std::nullopt;
}

// The stored picture with the zero bytes at the end of its Exif segment taken
// out as far as they lengthen it beyond the one in `expected`; anything else
// is left as it is, so that a comparison with `expected` fails.
inline std::string WithoutExifPadding(const std::string& stored, const std::string& expected) {
    const auto mine = ExifSegmentOf(stored);
    const auto theirs = ExifSegmentOf(expected);
    if (!mine || !theirs || mine->at != theirs->at || mine->length < theirs->length) return stored;
    const std::size_t end = mine->at + 2 + mine->length;
    const std::size_t kept = theirs->at + 2 + theirs->length;
    if (end > stored.size() || stored.find_first_not_of('\0', kept) < end) return stored;
    return stored.substr(0, mine->at + 2) + expected.substr(theirs->at + 2, 2) +
           stored.substr(mine->at + 4, kept - mine->at - 4) + stored.substr(end);
}

// exiftool's validation of a picture: the count and every warning.
inline std::string ValidationOf(const std::filesystem::path& picture) {
    std::string output;
    if (orvel::test::runProgram({"exiftool", "-validate", "-warning", "-a", picture.string()}, &output) != 0)
        return "exiftool failed on " + picture.string();
    return output;
}

}  // namespace ovt::test
