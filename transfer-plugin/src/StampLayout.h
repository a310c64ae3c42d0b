// The stamped picture as the in-place stamp lays it out, which a copy sharing
// the received file's blocks takes as well: the new head made of the stamp's
// steps, grown to whole blocks beyond the old head by padding at the end of its
// new Exif segment (the segment's length covering it), so that every received
// byte after the head keeps its offset within a block; what a TIFF appends goes
// at the file's end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MetadataStamp.h"

namespace ovt {

// A picture whose metadata reaches further than this is stamped by SaveTo.
inline constexpr uint64_t kMaxStampHead = uint64_t(1) << 20;
// A TIFF's new IFD with its values is far smaller; beyond this it is stamped by SaveTo.
inline constexpr uint64_t kMaxStampAppended = uint64_t(16) << 20;

struct StampLayout {
    uint64_t size = 0;        // the received file's
    uint64_t block = 0;       // its file system's block, as the file tells it
    uint64_t headLength = 0;  // the old head's: the stretch the steps rewrite
    uint64_t inserted = 0;    // whole blocks the new head takes beyond the old head's room
    std::string oldHead;
    std::string newHead;   // headLength + inserted bytes
    std::string appended;  // after the received bytes
};

// The layout of the stamp's steps over the open received file; none where the
// file or the picture does not allow it (steps out of order or past the end, a
// head of another length in no JPEG, padding past the Exif segment's limit, a
// head or appended bytes beyond the limits above).
std::optional<StampLayout> LayOutStamp(int file, const std::vector<StampStep>& steps);

// Writes the stamped picture into `copy` (empty, open for writing) byte for
// byte as StampInPlace would leave it in `received`: the received file's
// blocks after the one the head ends in shared (FICLONERANGE), the new head
// and the received bytes up to them written, then what a TIFF appends. The
// received file is not changed. False, the copy left empty, where the layout
// is not possible, nothing lies past the head's last block, or the file system
// shares no blocks between the two.
bool StampIntoSharedCopy(int received, int copy, const std::vector<StampStep>& steps);

}  // namespace ovt
