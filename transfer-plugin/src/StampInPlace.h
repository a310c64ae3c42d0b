// Stamping a picture in its own file, so that its bytes are written once: the
// new head goes into whole blocks inserted at the start of the file (a JPEG's
// new Exif segment is padded to fill them, its length covering the padding;
// one that would pass its limit is left to the copy), what a TIFF appends
// goes at its end. Before the file changes, its old head and a mark with a
// digest of the bytes the stamp writes are saved and synced (attribute
// `user.orvel.stamping`, the old head at the file's end or in the mark), so a
// file handed over again after a kill or a power cut is restored to the
// received picture, or, holding the stamp's bytes already, only finished.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "MetadataStamp.h"

namespace ovt {

// Inserts `length` bytes (whole blocks) at the start of an open file: 0 or an errno.
using InsertRange = std::function<int(int file, uint64_t length)>;
// fallocate(FALLOC_FL_INSERT_RANGE).
int InsertAtStart(int file, uint64_t length);

// Whether `insert` works on the file system of `folder`, asked of a nameless
// file made there, so that no picture is marked and synced in vain where it
// cannot: false only when the insert itself says no.
bool InsertsBlocksIn(int folder, const InsertRange& insert);

enum class InPlace {
    Stamped,      // the file is the stamped picture, not yet synced (its mark stays until ForgetStampMark)
    Unchanged,    // not possible here (the file system, the picture's layout): the file is as it was
    HalfStamped,  // failed midway and could not be restored: the mark stays for a later recovery
};

// Applies the stamp's steps to the open file `file` (read and write). Where
// blocks are needed, `insertsBlocks` (when given) is asked first whether the
// file system inserts them, before the file is marked.
InPlace StampInPlace(int file, const std::vector<StampStep>& steps, const InsertRange& insert,
                     const std::function<bool()>& insertsBlocks = {});

enum class Recovery {
    None,       // no mark: the file is as the host received it
    Restored,   // a stamp cut short was undone
    Stamped,    // a stamp had been made: the file is the stamped picture, its mark kept
    Failed,     // marked, and could not be restored
    Unmatched,  // marked, but the mark does not fit the file: not believed, the file is as it stands
};

// Looks at a file handed over for a stamp cut short.
Recovery RecoverStamp(int file);

// The stamped file took its name: its mark goes.
void ForgetStampMark(int file);

}  // namespace ovt
