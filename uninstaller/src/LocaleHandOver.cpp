/*
 * Passes a language from one process to another as the name of an empty file. The writer replaces
 * a folder inside the runtime folder and creates that file in it; the reader checks the owner and
 * write permissions of both folders and accepts the name only if it is on its own list. Both sides
 * work relative to folders they hold open, so a path swapped in between changes nothing.
 * InvokingUser finds a user id from pkexec's variable or the console.
 */
#include "LocaleHandOver.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include <orvel/unique_fd.h>
#include <orvel/users.h>

#include "HeldParent.h"

namespace sweeptor {
namespace {

bool OwnedAndPrivate(int folder, uid_t owner) {
    struct stat status {};
    return fstat(folder, &status) == 0 && status.st_uid == owner &&
           (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool WriteLocaleHandOver(const std::string& runtimeFolder, const std::string& localization) {
    // The name becomes a file name, so a slash would let it lead out of the folder.
    if (localization.empty() || localization.find('/') != std::string::npos || localization.size() > 64)
        return false;
    const orvel::UniqueFd runtime(open(runtimeFolder.c_str(), kFolderFlags));
    if (!runtime || !OwnedAndPrivate(runtime.get(), geteuid())) return false;
    struct stat status {};
    // The old folder goes as a whole, because the reader looks at a single entry and a left-over
    // name could be the one it meets.
    if (fstatat(runtime.get(), kHandOverFolderName, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        orvel::removeTreeAt(runtime.get(), kHandOverFolderName, kRemovalRules) != 0) {
        return false;
    }
    if (mkdirat(runtime.get(), kHandOverFolderName, 0700) != 0) return false;
    const orvel::UniqueFd folder(openat(runtime.get(), kHandOverFolderName, kFolderFlags));
    if (!folder) return false;
    const orvel::UniqueFd file(openat(folder.get(), localization.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return static_cast<bool>(file);
}

std::optional<std::string> ReadLocaleHandOver(const std::string& runtimeFolder, uid_t owner,
                                              const std::vector<std::string>& localizations) {
    const orvel::UniqueFd runtime(open(runtimeFolder.c_str(), kFolderFlags));
    if (!runtime || !OwnedAndPrivate(runtime.get(), owner)) return std::nullopt;
    const int folder = openat(runtime.get(), kHandOverFolderName, kFolderFlags);
    if (folder < 0) return std::nullopt;
    // From here on the listing owns the descriptor and closedir closes it; only when fdopendir
    // fails must it be closed by hand.
    DIR* listing = fdopendir(folder);
    if (!listing) {
        close(folder);
        return std::nullopt;
    }
    std::optional<std::string> found;
    if (OwnedAndPrivate(folder, owner)) {
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (std::find(localizations.begin(), localizations.end(), name) != localizations.end())
                found = name;
            // Only the first real entry counts: if its name is not on the list, the result is
            // none, whatever else lies there.
            break;
        }
    }
    closedir(listing);
    return found;
}

std::optional<uid_t> InvokingUser(const char* pkexecUid) {
    if (pkexecUid && *pkexecUid) {
        const std::string_view text(pkexecUid);
        uid_t uid = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
        // The whole text must be a number: "1000" passes, while "1000x", "-1" and a value too
        // large for uid_t give none, with no fall-back to the console user. uid_t(-1) is refused
        // because system calls use it to mean "no user".
        if (error == std::errc() && end == text.data() + text.size() && uid != uid_t(-1)) return uid;
        return std::nullopt;
    }
    const auto console = orvel::consoleUser();
    return console ? std::optional<uid_t>(console->uid) : std::nullopt;
}

}  // namespace sweeptor
