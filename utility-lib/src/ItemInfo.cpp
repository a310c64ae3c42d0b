/*
 * Works out an item's kind flags, type, creator and extension from its name, status, Finder
 * information and, for folders, its bundle data. ItemInfoOf reads the status with lstat, answers
 * from a one-entry cache if path and identity match, and otherwise has Examine do the work and
 * stores the result. The cache and the request counter share g_cacheMutex, which is not held
 * during the examination, so threads that miss together each examine the item.
 */
#include "ItemInfo.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <orvel/bundle.h>
#include <orvel/file_items.h>
#include <orvel/mount_table.h>
#include <orvel/mutex.h>

#include "Borrin/XString.h"
#include "Borrin/XStringLaunch.h"

namespace borrin {

namespace {

struct CacheKey {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};
    // The change time is compared to the nanosecond, so a write, a mode change or a changed
    // attribute on the item itself makes the entry stale.
    bool matches(const std::string& p, const struct stat& s) const {
        return path == p && device == s.st_dev && inode == s.st_ino && changed.tv_sec == s.st_ctim.tv_sec &&
               changed.tv_nsec == s.st_ctim.tv_nsec;
    }
};

orvel::Mutex g_cacheMutex;
std::optional<std::pair<CacheKey, ItemInfo>> g_cache ORVEL_GUARDED_BY(g_cacheMutex);
std::uint64_t g_requests ORVEL_GUARDED_BY(g_cacheMutex) = 0;

constexpr std::uint8_t kInvisibleFinderBit = 0x40;  // kIsInvisible (0x4000) in the flags' high byte

bool IsMountPoint(const std::string& path) {
    struct statx status {};
    // The mask tells whether the kernel reports this attribute at all; without that a clear bit
    // would prove nothing, and the mount table is searched instead.
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, 0, &status) == 0 &&
        (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)) {
        return status.stx_attributes & STATX_ATTR_MOUNT_ROOT;
    }
    const auto reference = orvel::referenceTo(path);
    if (!reference) return false;
    for (const orvel::Mount& mount : orvel::readMountTable()) {
        if (mount.point == reference->path) return true;
    }
    return false;
}

// Trailing slashes are dropped first: "/a/b/" gives "b". The root keeps its one slash and gives an
// empty name.
std::string NameOf(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

ItemInfo Examine(const std::string& path, const struct stat& status) {
    ItemInfo info;
    const std::string name = NameOf(path);
    const std::size_t dot = name.rfind('.');
    // A dot at the start marks a hidden name, not an extension: ".profile" has none, while
    // "x.tar.gz" gives "gz".
    if (dot != std::string::npos && dot > 0) info.extension = name.substr(dot + 1);
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") info.flags |= kLSItemInfoIsInvisible;
    const auto finderInfo = orvel::readFinderInfo(path);
    if (finderInfo) {
        if ((*finderInfo)[8] & kInvisibleFinderBit) info.flags |= kLSItemInfoIsInvisible;
        // Bytes 0 to 3 hold the type and 4 to 7 the creator, first byte highest: the bytes of
        // "TEXT" become 0x54455854.
        for (int i = 0; i < 4; ++i) {
            info.type = info.type << 8 | (*finderInfo)[i];
            info.creator = info.creator << 8 | (*finderInfo)[4 + i];
        }
    }
    if (S_ISLNK(status.st_mode)) {
        info.flags |= kLSItemInfoIsSymlink | kLSItemInfoIsPlainFile;
        return info;
    }
    // Whatever is neither link nor folder counts as a plain file, devices and sockets included,
    // but only a regular file with some execute bit is also an application.
    if (!S_ISDIR(status.st_mode)) {
        info.flags |= kLSItemInfoIsPlainFile;
        if (S_ISREG(status.st_mode) && (status.st_mode & 0111)) info.flags |= kLSItemInfoIsApplication;
        return info;
    }
    info.flags |= kLSItemInfoIsContainer;
    if (IsMountPoint(path)) info.flags |= kLSItemInfoIsVolume;
    const bool bundleName = info.extension == "app" || info.extension == "bundle" ||
                            info.extension == "framework" || info.extension == "plugin";
    struct stat infoPlist {};
    const bool hasInfo =
        lstat((path + "/Contents/Info.plist").c_str(), &infoPlist) == 0 && S_ISREG(infoPlist.st_mode);
    // Either sign is enough: a folder without a bundle extension is a package if it holds
    // Contents/Info.plist as a regular file, though only the name "app" makes it an application.
    if (bundleName || hasInfo) info.flags |= kLSItemInfoIsPackage;
    if (info.extension == "app") info.flags |= kLSItemInfoIsApplication;
    if (hasInfo) {
        if (const auto bundle = orvel::Bundle::open(path)) {
            const orvel::Value* type = bundle->infoValue("CFBundlePackageType");
            const orvel::Value* creator = bundle->infoValue("CFBundleSignature");
            // A string in the bundle's information replaces the type or creator from the Finder
            // information; without one the earlier value stays.
            if (type && type->asString()) info.type = XStringValueConvert::osType(*type->asString());
            if (creator && creator->asString())
                info.creator = XStringValueConvert::osType(*creator->asString());
        }
    }
    return info;
}

}  // namespace

std::optional<ItemInfo> ItemInfoOf(const std::string& path) {
    struct stat status {};
    if (path.empty() || lstat(path.c_str(), &status) != 0) return std::nullopt;
    {
        orvel::MutexLock lock(g_cacheMutex);
        if (g_cache && g_cache->first.matches(path, status)) return g_cache->second;
    }
    ItemInfo info = Examine(path, status);
    orvel::MutexLock lock(g_cacheMutex);
    ++g_requests;
    // Replaces the previous entry. The key holds the status read before the examination, so if the
    // item changed meanwhile, its new change time misses the cache at the next call.
    g_cache.emplace(CacheKey{path, status.st_dev, status.st_ino, status.st_ctim}, info);
    return info;
}

std::uint64_t ItemInfoRequestCount() {
    orvel::MutexLock lock(g_cacheMutex);
    return g_requests;
}

}  // namespace borrin
