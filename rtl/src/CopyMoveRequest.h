#pragma once

#include "TreeCopy.h"

#include <optional>
#include <string>

namespace ovv {

// One copy or move as the members of OvvCopyMove.h ask for it.
struct CopyMoveRequest {
    enum class Kind { kCopy, kMove };
    // What an item already at the destination means.
    enum class Existing { kFails, kReplaced };

    Kind kind = Kind::kCopy;
    std::string source;
    // The destination folder, or the whole destination when `name` is not set.
    std::string folder;
    std::optional<std::string> name;
    // Whether the member answers kOvvSameItem / kOvvInsideItself; without the checks the same
    // conditions are refused all the same (a folder is never copied into itself).
    bool sameInsideChecks = false;
    Existing existing = Existing::kFails;
    bool lowSpaceRule = false;
    bool sourceMustBeAccessible = false;
    Progress progress;
};

// Runs the request: the library's result code, and the destination's path on success.
unsigned int RunCopyMove(const CopyMoveRequest& request, std::string* destination);

}  // namespace ovv
