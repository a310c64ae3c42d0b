/*
 * Fills FSRef records from the base library's references and reads them back. PathMakeRef stores
 * device, inode and path; RefStat looks the item up again from them, and RefMakePath hands out the
 * path only when that succeeds.
 */
#include "FileReference.h"

#include <orvel/file_items.h>

#include <cerrno>
#include <cstring>

namespace ovv {

int PathMakeRef(const char* path, FSRef* ref) {
    if (!path || !ref || !*path) return EINVAL;
    int error = 0;
    const auto reference = orvel::referenceTo(path, &error);
    if (!reference) return error;
    // The strict bound leaves room for the terminating zero copied below.
    if (reference->path.size() >= FSRef::kPathSize) return ENAMETOOLONG;
    ref->device = reference->device;
    ref->inode = reference->inode;
    std::memcpy(ref->path, reference->path.c_str(), reference->path.size() + 1);
    return 0;
}

std::optional<struct stat> RefStat(const FSRef& ref) {
    // A path field without a terminator is never read past its end.
    const std::size_t length = strnlen(ref.path, FSRef::kPathSize);
    if (length == FSRef::kPathSize) return std::nullopt;
    return orvel::statOf(orvel::FileReference{ref.device, ref.inode, std::string(ref.path, length)});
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
