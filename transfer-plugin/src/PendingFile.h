// A file that is written in the camera folder under a temporary name and takes
// its real name only once it is complete and synced, never replacing anything:
// a process killed while writing leaves no truncated picture under a real name,
// only a temporary that the next session removes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "UniqueFd.h"

namespace ovt {

class PendingFile {
public:
    // Creates a new empty temporary file in the folder with the identity of the
    // calling thread; an invalid PendingFile when that fails.
    static PendingFile Create(int folder);
    // Gives an open regular file that its writer has completed a temporary
    // name in the folder as a hard link, so that its data are not written a
    // second time; an invalid PendingFile when the folder lies on another file
    // system, the source is no regular file or the link cannot be made.
    // Removing the temporary removes only that name.
    static PendingFile Link(int folder, int source);

    PendingFile() = default;
    PendingFile(PendingFile&&) = default;
    PendingFile& operator=(PendingFile&&) = default;
    // Removes the temporary file unless it was given its name.
    ~PendingFile();

    explicit operator bool() const { return static_cast<bool>(fd_); }
    int Fd() const { return fd_.get(); }
    const std::string& TemporaryName() const { return temporaryName_; }

    // Syncs the data (once: a file written since must not be synced so), 0
    // or the errno.
    int SyncData();
    // Syncs the data (SyncData) and gives the file `name` in its folder, unless an item of
    // that name exists. The folder is not synced: the caller syncs it, once for
    // several names, before anyone relies on the name. Where the file system
    // knows no rename without replacing and no hard link (exFAT, FAT), the name
    // is claimed first by an exclusive create. 0, or the errno of the failing
    // step (EEXIST when the name is taken).
    int MoveIntoPlace(const std::string& name);
    // The open file, for the caller to keep after MoveIntoPlace.
    UniqueFd ReleaseFd() { return std::move(fd_); }

private:
    int folder_ = -1;
    std::string temporaryName_;
    UniqueFd fd_;
    bool placed_ = false;
    bool synced_ = false;
};

// The name a temporary bears while it claims `name` (where the file system
// knows no rename without replacing): the sweep finds the claim by it.
std::string ClaimingName(const std::string& temporaryName, const std::string& name);

// Whether a folder entry's name is one of PendingFile's temporaries.
bool IsPendingFileName(const std::string& name);

// Removes every temporary that a killed session left in the destination and in
// its camera folders (one level, links not followed), with the empty file
// that claimed a temporary's name when it was killed before the rename over
// it (PendingFile::MoveIntoPlace on exFAT or FAT). A file that a running
// instance may still be writing (its writer is alive, or holds its lock) stays,
// so a second server storing into the same folder loses nothing. Gives how
// many temporaries stay.
std::size_t RemoveLeftoverPendingFiles(const std::filesystem::path& destination);

// Removes the stamped copies ("OvvTmp" and four digits) that an older session
// killed while stamping left beside the host's received files, unless one is
// locked by its writer.
void RemoveLeftoverStampCopies(const std::filesystem::path& receivedFolder);

}  // namespace ovt
