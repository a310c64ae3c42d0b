// One value file of plistkeep: a dictionary of strings kept in the value folder.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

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

class ValueFile {
public:
    ValueFile(std::filesystem::path path, const Keeper& keeper) : path_(std::move(path)), keeper_(keeper) {}

    const std::filesystem::path& path() const { return path_; }
    // Read on first use; a missing, unreadable, foreign or malformed file reads as empty.
    orvel::Value::Dictionary& contents();
    // Writes the contents atomically (nothing for empty contents) as a 0600 file of the keeper.
    bool write(std::string* error);
    // Removes the file; true when it is gone.
    bool remove(std::string* error);

private:
    std::filesystem::path path_;
    const Keeper& keeper_;
    std::optional<orvel::Value::Dictionary> contents_;
};

}  // namespace plistkeep
