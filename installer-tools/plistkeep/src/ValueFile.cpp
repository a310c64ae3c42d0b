// Value files in the keeper's private folder: read without following a link, written atomically
// with the owner set on the descriptor.
#include "ValueFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "InstallerTools/InstallerPreferences.h"
#include "orvel/paths.h"
#include "orvel/plist.h"
#include "orvel/users.h"

namespace plistkeep {

namespace {

// Root's folder is made on first use; a user's runtime folder is the session's to make.
bool rootFolderReady(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 &&
           (st.st_mode & 0022) == 0;
}

}  // namespace

std::optional<Keeper> currentKeeper() {
    Keeper keeper;
    keeper.owner = orvel::loginUser();
    keeper.reader = keeper.owner ? keeper.owner->uid : ::geteuid();
    const auto folders = orvel::paths::accountFolders(keeper.reader);
    if (!folders) return std::nullopt;
    keeper.folder = folders->temporary;
    if (::geteuid() != 0 || keeper.owner == std::nullopt || keeper.owner->uid == 0) keeper.owner.reset();
    return keeper;
}

std::filesystem::path valueFilePath(const std::string& name, const std::filesystem::path& currentFolder,
                                    const std::filesystem::path& folder) {
    const std::string used = name.empty() ? std::string("common") : name;
    if (used.find('/') != std::string::npos) {
        const std::filesystem::path path(used);
        return orvel::paths::standardizedPath(path.is_absolute() ? path : currentFolder / path);
    }
    return folder / (std::string(insttools::kMakerPrefix) + ".installer.plistkeep." + used + ".plist");
}

orvel::Value::Dictionary& ValueFile::contents() {
    if (!contents_) {
        contents_.emplace();
        const uid_t self = ::geteuid();
        const auto bytes = insttools::readOwnedFile(path_, [&](const struct stat& st) {
            return st.st_uid == 0 || st.st_uid == keeper_.reader || st.st_uid == self;
        });
        if (bytes) {
            auto result = orvel::readPlist(*bytes);
            if (result && result.value->asDictionary()) contents_ = std::move(*result.value->asDictionary());
        }
    }
    return *contents_;
}

bool ValueFile::write(std::string* error) {
    if (contents().empty()) return true;
    if (path_.parent_path() == keeper_.folder && ::geteuid() == 0 && !keeper_.owner &&
        !rootFolderReady(keeper_.folder)) {
        if (error) *error = keeper_.folder.string() + " is no private folder of root";
        return false;
    }
    const auto text = orvel::writeXmlPlist(orvel::Value(contents()), error);
    if (!text) return false;
    std::optional<orvel::FileOwner> owner;
    if (keeper_.owner) owner = orvel::FileOwner{keeper_.owner->uid, keeper_.owner->gid};
    return orvel::writeFileAtomically(
        path_, std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()), error, 0600,
        owner);
}

bool ValueFile::remove(std::string* error) {
    // A file that is busy may come free; a refusal (an immutable file, a folder without rights) stays.
    constexpr int kTries = 10;
    for (int attempt = 1;; ++attempt) {
        if (::unlink(path_.c_str()) == 0 || errno == ENOENT) return true;
        if (errno != EBUSY || attempt == kTries) break;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (error) *error = std::strerror(errno);
    return false;
}

}  // namespace plistkeep
