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

namespace meridor {

enum class Layout { Jpeg, Tiff, Other };

// The layout of an open file by its first bytes.
Layout LayoutOf(int fd);

IPeltaError* SaveJpeg(int source, int target, const Exiv2::ExifData& exif, Exiv2::ByteOrder order);

// `original` is the Exif data as read from the source, `changed` as it is to be saved.
IPeltaError* SaveTiff(int source, int target, const Exiv2::ExifData& original,
                      const Exiv2::ExifData& changed);

}  // namespace meridor
