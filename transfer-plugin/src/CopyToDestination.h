// Storing a received file in the camera folder under a name that collides
// with nothing there. The content (the stamped picture, or the file as it is)
// is written under a temporary name made through the folder's descriptor with
// O_EXCL and O_NOFOLLOW, and takes its name only when complete and synced,
// never replacing an item (a link included) that is already there. A file
// stored as it is on its own file system is not written again: the temporary
// is a hard link to it; nor is a picture stamped in the received file itself.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "PendingFile.h"
#include "UniqueFd.h"

namespace ovt {

enum class CopyResult {
    Copied,
    NoRoom,  // not worth another attempt
    Failed,  // worth another attempt
};

struct CopyRequest {
    int source = -1;                    // open for reading
    int cameraFolder = -1;              // the folder's descriptor
    std::string fileName;               // the object's own name (already safe as a component)
    std::optional<uint64_t> freeBytes;  // on the folder's volume; none when unknown
    // Writes the stamped picture into the temporary file of this name in the
    // camera folder, open (empty) as `file`; false (or none) and the file is
    // stored as it is.
    std::function<bool(const std::string& temporaryName, int file)> writeStamped;
    // For a file not to be stamped: links the source into the folder under a
    // temporary name (PendingFile::Link); an invalid PendingFile (another
    // file system, or no right to link) and the file is copied.
    std::function<PendingFile(int folder)> linkSource;
    // For a file to be stamped, tried before writeStamped: links the source
    // into the folder and stamps it there (StampInPlace). An invalid
    // PendingFile and the stamped picture is written by writeStamped, unless
    // `spoiled` is set: the source was left half-stamped, nothing is stored.
    std::function<PendingFile(int folder, bool& spoiled)> stampInPlace;
    // For a copy (not a second name of the source): called before the copy,
    // open as `file`, takes `name` (MarkStoring).
    std::function<void(const std::string& name, int file)> beforeNaming;
};

struct CopyOutcome {
    CopyResult result = CopyResult::Failed;
    std::string storedName;
    UniqueFd stored;      // the new file, open
    bool linked = false;  // the new file is a second name of the source
    // NoRoom: what the room rule asked for and what the volume had.
    uint64_t neededBytes = 0;
    uint64_t freeBytes = 0;
};

// What a worker's stores share as they choose names: the naming rule's memory
// from one object to the next, and the names chosen by stores of a round
// whose pictures are not in place yet (a later store may choose meanwhile).
struct StoreNaming {
    std::string lastBaseName;
    std::set<std::string> unplaced;  // "<folder's device>:<inode>/<name>"
};

// Kept free on the destination's volume beside what a store writes.
inline constexpr uint64_t kRoomMargin = 10485760;

// The name is chosen first (so `naming.lastBaseName`, the naming rule's memory
// from one object to the next, moves even when the room check then fails); room
// rule: at least twice the file's size plus 10 MiB free for a copy, 10 MiB
// for a second name of the received file (stored as it is, or stamped in
// place, whose step asks for the room of its own blocks too).
CopyOutcome CopyToDestination(const CopyRequest& request, StoreNaming& naming);

}  // namespace ovt
