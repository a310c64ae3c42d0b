/*
 * Builds an item's catalog record from statx, the locked flag and a 32-byte extended attribute,
 * and writes back the Finder information and the modification date. Reading and writing share the
 * attribute's name and byte layout, and a pair of date functions converts between Unix time and
 * the 1904 scale. Failures come back as errno values.
 */
#include "Catalog.h"

#include <orvel/file_items.h>
#include <orvel/text.h>
#include "FileReference.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace ovv {

const char* const kFinderInfoAttribute = "user.orvel.finderinfo";

namespace {

void ReadFinderInfo(const char* path, FSCatalogInfo* info) {
    std::uint8_t bytes[32] = {};
    // Only a value of exactly 32 bytes is taken. A missing, shorter or longer attribute leaves the
    // caller's fields as they were, which is zero in ReadCatalogInfo.
    if (getxattr(path, kFinderInfoAttribute, bytes, sizeof bytes) != static_cast<ssize_t>(sizeof bytes))
        return;
    std::memcpy(info->finderInfo, bytes, 16);
    std::memcpy(info->extFinderInfo, bytes + 16, 16);
}

void FillName(const char* path, HFSUniStr255* name) {
    const char* slash = std::strrchr(path, '/');
    // A path ending in a slash has nothing after it, so the whole path is used; this also keeps
    // "/" as the name of the root.
    const char* last = slash && slash[1] ? slash + 1 : path;
    const auto units = orvel::text::utf8ToUtf16(last);
    name->length = 0;
    if (!units) return;
    // The name holds at most 255 UTF-16 units; the rest is cut off.
    const std::size_t count = units->size() < 255 ? units->size() : 255;
    std::memcpy(name->unicode, units->data(), count * sizeof(char16_t));
    name->length = static_cast<std::uint16_t>(count);
}
}  // namespace

UTCDateTime DateFromUnix(long long seconds, unsigned int nanoseconds) {
    const long long on1904 = seconds + kUnixEpochOn1904Scale;
    // Times before 1904 cannot be expressed in the unsigned fields and become the zero date.
    if (on1904 < 0) return UTCDateTime{0, 0, 0};
    UTCDateTime date;
    // The 48-bit count is split in two: Unix second 0 gives high 0 and low 2082844800, and second
    // 2212122496 gives high 1 and low 0.
    date.highSeconds = static_cast<std::uint16_t>(static_cast<unsigned long long>(on1904) >> 32);
    date.lowSeconds = static_cast<std::uint32_t>(on1904);
    // The fraction counts 1/65536 seconds, rounded down: 500000000 ns becomes 32768, and 999999999
    // ns becomes 65535, so it never carries into the seconds.
    date.fraction =
        static_cast<std::uint16_t>(static_cast<unsigned long long>(nanoseconds) * 65536ULL / 1000000000ULL);
    return date;
}

void DateToUnix(const UTCDateTime& date, long long* seconds, long* nanoseconds) {
    const unsigned long long on1904 =
        (static_cast<unsigned long long>(date.highSeconds) << 32) | date.lowSeconds;
    *seconds = static_cast<long long>(on1904) - kUnixEpochOn1904Scale;
    *nanoseconds =
        static_cast<long>(static_cast<unsigned long long>(date.fraction) * 1000000000ULL / 65536ULL);
}

int ReadCatalogInfo(const FSRef& ref, FSCatalogInfo* info, HFSUniStr255* name) {
    if (!info) return EINVAL;
    if (!RefStat(ref)) return ENOENT;
    struct statx status {};
    if (statx(AT_FDCWD, ref.path, 0, STATX_BASIC_STATS | STATX_BTIME, &status) != 0) return errno;

    // Gathered in a local record, so that a failed call leaves the caller's `info` untouched.
    FSCatalogInfo made{};
    const bool folder = S_ISDIR(status.stx_mode);
    made.nodeFlags = static_cast<std::uint16_t>((folder ? kFSNodeIsDirectoryMask : 0) |
                                                (orvel::isLocked(ref.path) ? kFSNodeLockedMask : 0));
    made.volume = orvel::volumeNumberOf(makedev(status.stx_dev_major, status.stx_dev_minor));
    made.nodeID = static_cast<std::uint32_t>(status.stx_ino);
    // Not every file system records a birth time; the modification time stands in for it.
    const auto& born = (status.stx_mask & STATX_BTIME) ? status.stx_btime : status.stx_mtime;
    made.createDate = DateFromUnix(born.tv_sec, born.tv_nsec);
    made.contentModDate = DateFromUnix(status.stx_mtime.tv_sec, status.stx_mtime.tv_nsec);
    made.accessDate = DateFromUnix(status.stx_atime.tv_sec, status.stx_atime.tv_nsec);
    made.permissions.userID = status.stx_uid;
    made.permissions.groupID = status.stx_gid;
    made.permissions.mode = static_cast<std::uint16_t>(status.stx_mode);
    const uid_t user = geteuid();
    // The effective user decides: root and the item's owner keep a zero userAccess.
    if (user != 0 && user != status.stx_uid) made.permissions.userAccess = kioACUserNotOwnerMask;
    ReadFinderInfo(ref.path, &made);
    made.dataLogicalSize = folder ? 0 : status.stx_size;
    *info = made;
    if (name) FillName(ref.path, name);
    return 0;
}

int WriteFinderInfo(const std::string& path, const FSCatalogInfo& info) {
    std::uint8_t bytes[32];
    std::memcpy(bytes, info.finderInfo, 16);
    std::memcpy(bytes + 16, info.extFinderInfo, 16);
    return setxattr(path.c_str(), kFinderInfoAttribute, bytes, sizeof bytes, 0) == 0 ? 0 : errno;
}

int WriteModificationDate(const std::string& path, const UTCDateTime& date) {
    long long seconds = 0;
    long nanoseconds = 0;
    DateToUnix(date, &seconds, &nanoseconds);
    // The first entry is the access time, which UTIME_OMIT leaves alone; the second is the
    // modification time.
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 ? 0 : errno;
}

}  // namespace ovv
