// Copying a received (or stamped) file into the camera folder under a name
// that collides with nothing there. The new file is made through the folder's
// descriptor with O_EXCL and O_NOFOLLOW, so that an existing item (a link
// included) is never written through or overwritten.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ovt {

enum class CopyResult {
    Copied,
    NoRoom,   // not worth another attempt
    Failed,   // worth another attempt
};

struct CopyRequest {
    int source = -1;                    // open for reading
    int cameraFolder = -1;              // the folder's descriptor
    std::string fileName;               // the object's own name (already safe as a component)
    std::optional<uint64_t> freeBytes;  // on the folder's volume; none when unknown
};

struct CopyOutcome {
    CopyResult result = CopyResult::Failed;
    std::string storedName;
    int stored = -1;  // the new file, open for writing; the caller closes it
};

// Room rule: at least twice the file's size plus 10 MiB free. `lastBaseName`
// carries the naming rule's memory from one object to the next.
CopyOutcome CopyToDestination(const CopyRequest& request, std::string& lastBaseName);

}  // namespace ovt
