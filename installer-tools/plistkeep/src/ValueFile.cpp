// Value files in the keeper's private folder: read without following a link, written atomically
// with the owner set on the descriptor.
#include "ValueFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "InstallerTools/HeldFolder.h"
#include "InstallerTools/InstallerPreferences.h"
#include "orvel/file_lock.h"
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

ValueFile::~ValueFile() {
    if (lock_ && folder_) ::unlinkat(folder_.get(), (name() + ".lock").c_str(), 0);
}

int ValueFile::folder(std::string* error) {
    if (!folderTried_) {
        folderTried_ = true;
        if (path_.parent_path() == keeper_.folder && ::geteuid() == 0 && !keeper_.owner &&
            !rootFolderReady(keeper_.folder)) {
            folderError_ = keeper_.folder.string() + " is no private folder of root";
        } else {
            folder_ = insttools::openFolderHeld(path_.parent_path(), &folderError_);
            folderErrno_ = errno;
        }
    }
    if (!folder_ && error) *error = folderError_;
    return folder_ ? folder_.get() : -1;
}

bool ValueFile::lock(std::string* error) {
    const std::string lockName = name() + ".lock";
    auto fail = [&](const std::string& reason) {
        if (error) *error = "cannot lock " + path_.string() + ".lock: " + reason;
        lock_.reset();
        return false;
    };
    const int at = folder(error);
    if (at < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        // Read-only is enough for flock, so that any run that may write the value file may lock it.
        lock_.reset(
            ::openat(at, lockName.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
        if (!lock_) return fail(std::strerror(errno));
        struct stat held {};
        if (::fstat(lock_.get(), &held) != 0 || !S_ISREG(held.st_mode)) return fail("no regular file");
        if (keeper_.owner && held.st_uid == 0 && ::geteuid() == 0)
            (void)!::fchown(lock_.get(), keeper_.owner->uid, keeper_.owner->gid);
        const orvel::FileLock taken = orvel::lockFile(lock_.get(), false);
        if (taken == orvel::FileLock::Failed) return fail(std::strerror(errno));
        if (taken == orvel::FileLock::Taken) {
            // A remover unlinks the lock it holds: a lock taken on a name no longer there counts
            // for nothing, and the next try makes a new one.
            struct stat named {};
            if (::fstatat(at, lockName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                named.st_dev == held.st_dev && named.st_ino == held.st_ino)
                return true;
            continue;
        }
        if (std::chrono::steady_clock::now() >= deadline) return fail("another run holds it");
        // flock has no bounded wait of its own; the holders are short runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

orvel::Value::Dictionary& ValueFile::contents() {
    if (!contents_) {
        contents_.emplace();
        const uid_t self = ::geteuid();
        const int at = folder(nullptr);
        const auto bytes =
            at < 0 ? std::nullopt : insttools::readOwnedFileAt(at, name(), [&](const struct stat& st) {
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
    const int at = folder(error);
    if (at < 0) return false;
    const auto text = orvel::writeXmlPlist(orvel::Value(contents()), error);
    if (!text) return false;
    std::optional<orvel::FileOwner> owner;
    if (keeper_.owner) owner = orvel::FileOwner{keeper_.owner->uid, keeper_.owner->gid};
    return insttools::writeFileAtomicallyAt(
        at, name(), std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()), 0600, owner,
        error, path_.string());
}

bool ValueFile::remove(std::string* error) {
    std::string reason;
    const int at = folder(&reason);
    if (at < 0) {
        // No folder, no file; a folder that may not be walked to is a failure.
        if (folderErrno_ == ENOENT) return true;
        if (error) *error = reason;
        return false;
    }
    // A file that is busy may come free; a refusal (an immutable file, a folder without rights) stays.
    constexpr int kTries = 10;
    for (int attempt = 1;; ++attempt) {
        if (::unlinkat(at, name().c_str(), 0) == 0 || errno == ENOENT) return true;
        if (errno != EBUSY || attempt == kTries) break;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (error) *error = std::strerror(errno);
    return false;
}

}  // namespace plistkeep
