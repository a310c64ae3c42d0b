#include "DeviceLock.h"

#include "Ptpsock/PtpiStatus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <orvel/file_lock.h>

namespace ptpsock {

namespace {

// The lock folder, made when missing; its descriptor when only root and the
// console user (or, unprivileged, this process's user) can write in it.
Fd openLockFolder(const std::string& folder, const std::optional<uid_t>& console) {
    const uid_t me = geteuid();
    if (mkdir(folder.c_str(), 0700) != 0 && errno == ENOENT) {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ignored);
        mkdir(folder.c_str(), 0700);
    }
    Fd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || fstat(fd.get(), &info) != 0) return {};
    const bool private_ = (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    if (me == 0 && console && info.st_uid != *console && private_) {
        // The folder follows the console user (root made it, or a former console user had it).
        if (fchown(fd.get(), *console, info.st_gid) != 0 || fstat(fd.get(), &info) != 0) return {};
    }
    const bool trustedOwner = info.st_uid == 0 || info.st_uid == me || (console && info.st_uid == *console);
    if (!trustedOwner || !private_) {
        errno = EACCES;
        return {};
    }
    return fd;
}

}  // namespace

PtpiStatus DeviceLock::acquire(const std::string& folder, const ConsoleUid& consoleUid,
                               const ptpip::Guid& camera, DeviceLock& out) {
    // The GUID's hex digits only, so the name is safe whatever the folder.
    std::string name = "ptpsock-";
    for (char c : ptpip::guidToText(camera))
        if (c != '{' && c != '}' && c != '-') name += c;
    name += ".lock";
    const std::optional<uid_t> console = consoleUid ? consoleUid() : std::nullopt;
    Fd dir = openLockFolder(folder, console);
    if (!dir.valid()) return errno == ENOENT || errno == ENOSPC ? PTPS_FAIL : PTPS_ACCESS_DENIED;
    // No symlink followed; only its owner (and root) may open the file.
    Fd fd(openat(dir.get(), name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) return errno == ENOENT || errno == ENOSPC ? PTPS_FAIL : PTPS_ACCESS_DENIED;
    struct stat info {};
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return PTPS_ACCESS_DENIED;
    if (geteuid() == 0 && console && info.st_uid != *console && info.st_nlink == 1) {
        // Root hands the file to the console user, whose processes may then take it too.
        if (fchown(fd.get(), *console, info.st_gid) == 0) fchmod(fd.get(), 0600);
    }
    switch (orvel::lockFile(fd.get(), false)) {
        case orvel::FileLock::Taken:
            break;
        case orvel::FileLock::Busy:
            return PTPS_BUSY;
        case orvel::FileLock::Failed:
            return PTPS_FAIL;
    }
    out.fd_ = std::move(fd);
    return PTPS_OK;
}

PtpiStatus DeviceLock::probe(const std::string& folder, const ConsoleUid& consoleUid,
                             const ptpip::Guid& camera) {
    DeviceLock lock;
    return acquire(folder, consoleUid, camera, lock);
}

}  // namespace ptpsock
