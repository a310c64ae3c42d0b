#include "FileReference.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace ovv {

int ErrorFromErrno(int error) {
    switch (error) {
    case 0:
        return kNoErr;
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return kFnfErr;
    case EEXIST:
    case ENOTEMPTY:
        return kDupFNErr;
    case EACCES:
    case EPERM:
        return kAfpAccessDenied;
    case EROFS:
        return kVLckdErr;
    case ENOSPC:
    case EDQUOT:
        return kDskFulErr;
    case EMLINK:
        return kDirFulErr;
    case EBUSY:
    case ETXTBSY:
        return kFBsyErr;
    case EXDEV:
        return kDiffVolErr;
    case EISDIR:
        return kErrFSForkNotFound;
    default:
        return kParamErr;
    }
}

int PathMakeRef(const char* path, FSRef* ref) {
    if (!path || !ref || !*path) return kParamErr;
    char* resolved = realpath(path, nullptr);
    if (!resolved) return ErrorFromErrno(errno);
    struct stat status {};
    const std::size_t length = std::strlen(resolved);
    int result = kNoErr;
    if (length >= FSRef::kPathSize) {
        result = kFnfErr;
    } else if (stat(resolved, &status) != 0) {
        result = ErrorFromErrno(errno);
    } else {
        ref->device = status.st_dev;
        ref->inode = status.st_ino;
        std::memcpy(ref->path, resolved, length + 1);
    }
    std::free(resolved);
    return result;
}

std::optional<struct stat> RefStat(const FSRef& ref) {
    if (strnlen(ref.path, FSRef::kPathSize) == FSRef::kPathSize) return std::nullopt;
    struct stat status {};
    if (stat(ref.path, &status) != 0) return std::nullopt;
    if (status.st_dev != ref.device || status.st_ino != ref.inode) return std::nullopt;
    return status;
}

std::optional<std::string> RefMakePath(const FSRef& ref) {
    if (!RefStat(ref)) return std::nullopt;
    return std::string(ref.path);
}

bool ItemExists(const char* path) {
    struct stat status {};
    return path && *path && stat(path, &status) == 0;
}

}  // namespace ovv
