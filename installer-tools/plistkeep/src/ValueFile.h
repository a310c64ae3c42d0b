// One value file of plistkeep: a dictionary of strings kept in the value folder.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "orvel/unique_fd.h"
#include "orvel/users.h"
#include "orvel/value.h"

namespace plistkeep {

// Who the value files are for: the folder they live in and the owner a root writer gives them.
struct Keeper {
    std::filesystem::path folder;             // the login user's private runtime folder, or root's
    std::optional<orvel::UserAccount> owner;  // the login user, when root writes for one
    uid_t reader = 0;                         // besides root, the one account whose files count
};

// The keeper of this run: the login user's, else (root alone) the effective user's.
std::optional<Keeper> currentKeeper();

// The file a name on the command line stands for: "common" for an empty name, a path (against
// `currentFolder`, standardized) for one holding '/', else the keeper's file of that name.
std::filesystem::path valueFilePath(const std::string& name, const std::filesystem::path& currentFolder,
                                    const std::filesystem::path& folder);

// How long a writer waits for another run on the same file before it gives up (exit 45).
inline constexpr std::chrono::seconds kLockWait{5};

class ValueFile {
public:
    ValueFile(std::filesystem::path path, const Keeper& keeper) : path_(std::move(path)), keeper_(keeper) {}
    // Lets a held lock go, its file removed with it (a waiting run then makes a new one).
    ~ValueFile();
    ValueFile(const ValueFile&) = delete;
    ValueFile& operator=(const ValueFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Takes the lock beside the file ("<name>.lock") for a read-modify-write, waiting up to
    // kLockWait for a run that holds it; held until the object goes. False, with the reason,
    // when it cannot be taken. Call before the first contents() of a change.
    bool lock(std::string* error);
    // Read on first use; a missing, unreadable, foreign or malformed file reads as empty.
    orvel::Value::Dictionary& contents();
    // Writes the contents atomically (nothing for empty contents) as a 0600 file of the keeper.
    bool write(std::string* error);
    // Removes the file; true when it is gone.
    bool remove(std::string* error);
    // The file's folder is not there (so neither is the file).
    bool isMissingFolder() { return folder(nullptr) < 0 && folderErrno_ == ENOENT; }

private:
    // The file's folder, reached without following a link another user placed; -1 when it cannot
    // be (the reason in *error).
    int folder(std::string* error);
    std::string name() const { return path_.filename().string(); }

    std::filesystem::path path_;
    const Keeper& keeper_;
    std::optional<orvel::Value::Dictionary> contents_;
    orvel::UniqueFd folder_;
    std::string folderError_;
    int folderErrno_ = 0;
    bool folderTried_ = false;
    orvel::UniqueFd lock_;
};

}  // namespace plistkeep
