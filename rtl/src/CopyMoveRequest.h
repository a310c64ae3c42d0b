// One copy or move request and the rules it runs under.
#pragma once

#include <OvbKestonRTL/COvvFilePath.h>
#include <OvbKestonRTL/COvvStringData.h>

#include "TreeCopy.h"

#include <functional>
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
    // Told of the error that ends a copy (not of a cancel); the copy stops whatever it answers.
    std::function<bool(int error)> shouldProceedAfterError;
};

// Runs the request: the library's result code, and the destination's path on success.
unsigned int RunCopyMove(const CopyMoveRequest& request, std::string* destination);

// The low-space rule: kOvvNoRoom instead of kOvvRefused when `folder` is writable and its volume
// has little free space; any other code as it is.
unsigned int ApplyLowSpaceRule(unsigned int code, const std::string& folder);

// The copy counterpart of the four-argument OvvMoveFile, kept unexported and called by no member:
// to folder/name with the same/inside checks; an existing destination makes it fail (kOvvRefused);
// the new path in `copy` on success.
unsigned int OvvCopyFileChecked(const COvvFilePath& source, const COvvFilePath& folder,
                                const COvvStringData& name, COvvFilePath* copy);

}  // namespace ovv
