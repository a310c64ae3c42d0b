/*
 * Checks by owner and mode whether others could change a path, so that a caller can turn down
 * module files a stranger may write. AncestorsTrusted walks the folders above the path and
 * ItemTrusted looks at the path itself; both leave the ownership test to OwnedAndClosed and word a
 * failure through Untrusted. No state is kept: an answer describes the moment of the check.
 */
#include "TrustedOwner.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace sweeptor {
namespace {

bool Untrusted(std::string* error, const std::string& path, const char* why) {
    if (error) *error = path + ": " + why;
    return false;
}

// For the right owner, mode 0755 passes and 0775 fails; 1777 passes just for a folder with
// stickyAllowed, since the sticky bit keeps users from renaming or deleting each other's entries.
bool OwnedAndClosed(const struct stat& status, uid_t owner, bool stickyAllowed) {
    if (status.st_uid != 0 && status.st_uid != owner) return false;
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
    return stickyAllowed && S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0;
}

}  // namespace

bool AncestorsTrusted(const std::string& normalised, uid_t owner, std::string* error) {
    std::string folder = "/";
    std::size_t next = 1;
    while (true) {
        struct stat status {};
        if (lstat(folder.c_str(), &status) != 0) return Untrusted(error, folder, std::strerror(errno));
        // A root-owned link (such as /lib) stands for its target, which is checked as well.
        if (S_ISLNK(status.st_mode)) {
            if (status.st_uid != 0) return Untrusted(error, folder, "a link not owned by root");
            if (stat(folder.c_str(), &status) != 0) return Untrusted(error, folder, std::strerror(errno));
        }
        if (!S_ISDIR(status.st_mode)) return Untrusted(error, folder, "not a folder");
        if (!OwnedAndClosed(status, owner, true)) return Untrusted(error, folder, "writable by others");
        // For /opt/m/x the loop checks /, /opt and /opt/m, then finds no further slash and ends
        // without looking at x.
        const std::size_t end = normalised.find('/', next);
        if (end == std::string::npos) return true;
        folder = normalised.substr(0, end);
        next = end + 1;
    }
}

bool ItemTrusted(const std::string& path, uid_t owner, bool mayBeMissing, std::string* error) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        return (errno == ENOENT && mayBeMissing) || Untrusted(error, path, std::strerror(errno));
    }
    if (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode))
        return Untrusted(error, path, "not a file or folder");
    if (!OwnedAndClosed(status, owner, false))
        return Untrusted(error, path, "writable by others or a stranger's");
    return true;
}

}  // namespace sweeptor
