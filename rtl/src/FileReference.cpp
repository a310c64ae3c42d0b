#include "FileReference.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace ovv {

int PathMakeRef(const char* path, FSRef* ref) {
    if (!path || !ref || !*path) return EINVAL;
    char* resolved = realpath(path, nullptr);
    if (!resolved) return errno;
    struct stat status {};
    const std::size_t length = std::strlen(resolved);
    int result = 0;
    if (length >= FSRef::kPathSize) {
        result = ENAMETOOLONG;
    } else if (stat(resolved, &status) != 0) {
        result = errno;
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
