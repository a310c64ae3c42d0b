// Judges of a stamped JPEG for the tests: what an in-place stamp may add to
// the stamp's own output (zero padding inside the new Exif segment, which
// that segment's length covers), what it leaves, what exiftool's validation
// says, and how much of a file shares its blocks with another.
#pragma once

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FileText.h"
#include "MetadataStamp.h"
#include "RunProgram.h"
#include "StampInPlace.h"
#include "UniqueFd.h"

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

// What the stamp made in the picture's own file leaves, made in a copy in
// `scratch` (whose file system must insert blocks); none where it fails.
inline std::optional<std::string> StampedInPlace(const std::filesystem::path& picture,
                                                 const std::filesystem::path& scratch, std::time_t moment) {
    const std::filesystem::path file = scratch / ("in-place-" + picture.filename().string());
    std::filesystem::copy_file(picture, file, std::filesystem::copy_options::overwrite_existing);
    MetadataStamp stamp;
    std::vector<StampStep> steps;
    if (stamp.Open(file, moment) != 0 || stamp.Plan(steps) != 0) return std::nullopt;
    const UniqueFd fd(open(file.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd || StampInPlace(fd.get(), steps, InsertAtStart) != InPlace::Stamped) return std::nullopt;
    ForgetStampMark(fd.get());
    return orvel::test::fileText(file);
}

// How many of the file's bytes lie in extents it shares with another file
// (FIEMAP, its data synced first); none where the map cannot be had.
inline std::optional<uint64_t> SharedBytesOf(const std::filesystem::path& file) {
    const UniqueFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
    constexpr unsigned kExtents = 32;
    std::vector<uint64_t> buffer((sizeof(fiemap) + kExtents * sizeof(fiemap_extent)) / sizeof(uint64_t) + 1);
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    uint64_t shared = 0;
    for (uint64_t start = 0;;) {
        std::fill(buffer.begin(), buffer.end(), 0);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = kExtents;
        if (!fd || ioctl(fd.get(), FS_IOC_FIEMAP, map) != 0) return std::nullopt;
        if (map->fm_mapped_extents == 0) return shared;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& extent = map->fm_extents[i];
            if (extent.fe_flags & FIEMAP_EXTENT_SHARED) shared += extent.fe_length;
            if (extent.fe_flags & FIEMAP_EXTENT_LAST) return shared;
            start = extent.fe_logical + extent.fe_length;
        }
    }
}

}  // namespace ovt::test
