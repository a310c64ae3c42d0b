/*
 * Multiplies free blocks by block size: 25600 blocks of 4096 bytes equal the limit, so answer
 * false.
 */
#include "FreeSpace.h"

#include <sys/statvfs.h>

namespace ovv {

bool HasLittleFreeSpace(const std::string& path) {
    constexpr unsigned long long kLittle = 104857600ULL;
    struct statvfs volume {};
    if (statvfs(path.c_str(), &volume) != 0) return false;
    return static_cast<unsigned long long>(volume.f_bavail) * volume.f_frsize < kLittle;
}

}  // namespace ovv
