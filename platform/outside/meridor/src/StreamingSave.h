// Saving a picture with changed tags by streaming: the new metadata is built
// from the picture's metadata alone and everything else is copied through,
// byte for byte, without holding the picture in memory.
//   JPEG: the APP1 Exif segment is replaced (or inserted after SOI and a
//         leading APP0); every other segment and the image data stay as they are.
//   TIFF: the whole file is copied and a new first IFD (the changed entries and
//         their values, the unchanged entries as they were) is appended and
//         pointed to from the header; strips and tiles stay where they are.
#pragma once

#include <Pelta/IPeltaError.h>

#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <vector>

namespace meridor {

// One change of the source: its bytes [from, to) give way to `bytes`.
struct SaveStep {
    uint64_t from = 0;
    uint64_t to = 0;
    std::vector<Exiv2::byte> bytes;
};
// The changes, in file order and not overlapping.
using SavePlan = std::vector<SaveStep>;

enum class Layout { Jpeg, Tiff, Other };

// The layout of an open file by its first bytes.
Layout LayoutOf(int fd);

// Whether a JPEG's Exif data runs on from its first APP1 segment into later ones: such Exif is
// not rewritten (the segments would have to be laid out anew, and the first alone is cut off).
bool ExifRunsOverSegments(int fd);

// The Exif data of a JPEG's first APP1 Exif segment (none when it has none, or
// when it cannot be decoded) with its byte order, and whether it runs on into
// later segments. Nothing else of the picture is read.
IPeltaError* ReadJpegExif(int fd, Exiv2::ExifData& exif, Exiv2::ByteOrder& order, bool& runsOver);

IPeltaError* PlanJpeg(int source, const Exiv2::ExifData& exif, Exiv2::ByteOrder order, SavePlan& plan);

// `original` is the Exif data as read from the source, `changed` as it is to be saved.
IPeltaError* PlanTiff(int source, const Exiv2::ExifData& original, const Exiv2::ExifData& changed,
                      SavePlan& plan);

// Writes the source with the plan's changes into the target; the unchanged
// bytes move in the kernel.
IPeltaError* SaveByPlan(int source, int target, const SavePlan& plan);

}  // namespace meridor
