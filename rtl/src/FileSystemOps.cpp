/*
 * Carries out the file-system steps as thin calls to the system and the base library, turning each
 * failure into an errno value. Ops() hands out the one shared instance, and callers take the steps
 * by reference, so another implementation can stand in. ReadSettable and WriteSettable form a
 * pair: what the first collects from one path, the second puts on another.
 */
#include "FileSystemOps.h"

#include "Catalog.h"
#include "FileReference.h"

#include <orvel/file_items.h>
#include <orvel/rename_without_replacing.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace ovv {

int FileSystemOps::Remove(const std::string& path) {
    if (unlink(path.c_str()) == 0) return 0;
    // On Linux unlink answers EISDIR for a folder; rmdir then takes it only when it is empty.
    if (errno == EISDIR) return rmdir(path.c_str()) == 0 ? 0 : errno;
    return errno;
}

int FileSystemOps::MakeRef(const std::string& path, FSRef* ref) { return PathMakeRef(path.c_str(), ref); }

void FileSystemOps::Sleep(unsigned int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int FileSystemOps::Rename(const std::string& from, const std::string& to, unsigned int flags) {
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0 ? 0 : errno;
}

int FileSystemOps::RenameWithoutReplacing(const std::string& from, const std::string& to) {
    const orvel::ClaimRoad claim;
    return orvel::renameWithoutReplacing(AT_FDCWD, from, AT_FDCWD, to, &claim).error;
}

int FileSystemOps::ReadSettable(const std::string& path, SettableInfo* info) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return errno;
    // Filled locally first, so a failing lstat leaves the caller's record unchanged.
    SettableInfo read;
    read.mode = status.st_mode & 07777;
    read.owner = status.st_uid;
    read.group = status.st_gid;
    read.locked = orvel::isLocked(path);
    // Only a value of exactly 32 bytes counts; a shorter, longer or missing one reads as no Finder
    // information.
    read.hasFinderInfo = getxattr(path.c_str(), kFinderInfoAttribute, read.finderInfo,
                                  sizeof read.finderInfo) == static_cast<ssize_t>(sizeof read.finderInfo);
    *info = read;
    return 0;
}

int FileSystemOps::WriteSettable(const std::string& path, const SettableInfo& info) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return errno;
    // An EPERM is let through, so the mode, lock and Finder information are still written.
    if ((status.st_uid != info.owner || status.st_gid != info.group) &&
        chown(path.c_str(), info.owner, info.group) != 0 && errno != EPERM) {
        return errno;  // only the owner's own files keep their owner without the right to give them away
    }
    // The mode follows the owner because chown can clear the set-user-ID and set-group-ID bits.
    if (chmod(path.c_str(), info.mode) != 0) return errno;
    if (const int error = orvel::setLocked(path, info.locked); error != 0) return error;
    if (info.hasFinderInfo) {
        if (setxattr(path.c_str(), kFinderInfoAttribute, info.finderInfo, sizeof info.finderInfo, 0) != 0)
            return errno;
    } else if (removexattr(path.c_str(), kFinderInfoAttribute) != 0 && errno != ENODATA) {
        return errno;
    }
    return 0;
}

FileSystemOps& Ops() {
    static FileSystemOps system;
    return system;
}

}  // namespace ovv
