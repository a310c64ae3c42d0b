/*
 * Handles POSIX paths held as strings: tilde expansion, tests, creation, catalog information,
 * sizes, aliases and conversion to HFS form. Some functions expand a leading tilde themselves and
 * others take the path as it stands, so check which kind you call. Storable dictionaries pair an
 * abbreviated path with alias bytes, so that either can lead back to the item. Copying builds on
 * createDirectories for the parent folders, and listing relies on the item tests of XStringLaunch.
 */
#include "Borrin/XStringPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <orvel/processes.h>
#include <orvel/unique_fd.h>
#include <orvel/users.h>

#include "Borrin/FileManager.h"
#include "Borrin/XObject.h"
#include "Borrin/XStringLaunch.h"
#include "FileTree.h"
#include "UnexpectedException.h"

namespace borrin::XStringPath {

namespace {

std::optional<struct stat> StatusOf(const std::string& path) {
    struct stat status {};
    // stat follows links, so a link whose target is gone counts as missing.
    if (path.empty() || stat(path.c_str(), &status) != 0) return std::nullopt;
    return status;
}

std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> components;
    // The leading slash is kept as a component of its own, while repeated slashes give no empty
    // parts: "/a//b/" becomes "/", "a" and "b".
    if (!path.empty() && path[0] == '/') components.emplace_back("/");
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

// Trailing slashes are dropped first, so "/a/b/" has the parent "/a". The parent of "/a" is "/",
// and that of a bare name is ".".
std::string ParentOf(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : trimmed.substr(0, slash);
}

std::string HomeFolder() {
    // Looked up by the effective user ID. Without an account the result is empty, which the
    // callers test for.
    const auto account = orvel::userAccountById(geteuid());
    return account ? account->home.string() : std::string();
}

// A folder of this user's own: a real folder (not a link), owned by the user, open to no one else.
bool IsOwnPrivateFolder(const std::string& path) {
    struct stat status {};
    // The mask 077 covers the permission bits of group and others: mode 0700 passes, 0750 does
    // not.
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
           (status.st_mode & 077) == 0;
}

}  // namespace

std::string expandingTilde(const std::string& path) {
    if (path.empty() || path[0] != '~') return path;
    const std::size_t slash = path.find('/');
    // The name between the tilde and the first slash: in "~user/x" the slash is at 5, so the four
    // characters from 1 on are taken.
    const std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::string home;
    if (user.empty()) {
        home = HomeFolder();
    } else if (const auto account = orvel::userAccountByName(user)) {
        home = account->home.string();
    }
    // An unknown user or an empty home leaves the path as it was, tilde included.
    if (home.empty()) return path;
    return home + (slash == std::string::npos ? std::string() : path.substr(slash));
}

std::string abbreviatingWithTilde(const std::string& path) {
    const std::string home = HomeFolder();
    // A home of "/" is not abbreviated, so the root folder does not turn into "~".
    if (home.empty() || home == "/") return path;
    if (path == home) return "~";
    // The slash test keeps similar names apart: with the home /home/u, the path /home/u2 is left
    // alone.
    if (path.size() > home.size() && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/')
        return "~" + path.substr(home.size());
    return path;
}

bool exists(const std::string& path) { return StatusOf(expandingTilde(path)).has_value(); }

bool existsDirectory(const std::string& path) {
    // Links are followed, so a link to a folder counts as a folder.
    const auto status = StatusOf(expandingTilde(path));
    return status && S_ISDIR(status->st_mode);
}

bool isReadableFile(const std::string& path) { return access(expandingTilde(path).c_str(), R_OK) == 0; }
bool isWritableFile(const std::string& path) { return access(expandingTilde(path).c_str(), W_OK) == 0; }
bool isExecutableFile(const std::string& path) { return access(expandingTilde(path).c_str(), X_OK) == 0; }

bool isDeletableFile(const std::string& path) {
    const std::string expanded = expandingTilde(path);
    const std::string parent = ParentOf(expanded);
    struct stat item {
    }, folder{};
    // Unlinking needs rights on the folder, not on the item, so write and search access to the
    // parent are tested. lstat looks at the item itself, so a link with a missing target can still
    // be deletable.
    if (lstat(expanded.c_str(), &item) != 0 || stat(parent.c_str(), &folder) != 0 ||
        access(parent.c_str(), W_OK | X_OK) != 0)
        return false;
    // In a sticky folder (/tmp) only the item's owner, the folder's owner or root may unlink it.
    const uid_t user = geteuid();
    return (folder.st_mode & S_ISVTX) == 0 || user == 0 || item.st_uid == user || folder.st_uid == user;
}

bool remove(const std::string& path) { return RemoveTree(expandingTilde(path)); }

bool createEmptyFile(const std::string& path) {
    const std::string expanded = expandingTilde(path);
    // O_TRUNC also empties a file that already exists, and O_NOFOLLOW makes the open fail if the
    // last component is a link.
    const orvel::UniqueFd file(
        ::open(expanded.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    return static_cast<bool>(file);
}

std::string displayName(const std::string& path) {
    const auto components = Components(path);
    // The last component without slashes: "/a/b/" gives "b", and "/" gives "/".
    return components.empty() ? path : components.back();
}

bool createDirectory(const std::string& path) {
    struct stat status {};
    // An item already there decides the result: true for a folder, also through a link, and false
    // for anything else.
    if (stat(path.c_str(), &status) == 0) return S_ISDIR(status.st_mode);
    // Makes a single level, so the parent must exist. The process's umask narrows the mode.
    return mkdir(path.c_str(), 0777) == 0;
}

bool createDirectories(const std::string& path) {
    if (path.empty()) return true;
    BORRIN_LOG_INFO(info);
    return Guarded(info, false, [&] {
        const auto components = Components(path);
        if (components.empty()) return false;
        std::string sofar = components.front();
        for (std::size_t i = 1; i < components.size(); ++i) {
            // The root component already ends in a slash, so none is added after it: "/" and "a"
            // give "/a", and "b" then gives "/a/b".
            if (sofar.empty() || sofar.back() != '/') sofar += "/";
            sofar += components[i];
            // A failure stops here, and the folders made up to this point stay.
            if (!existsDirectory(sofar) && !createDirectory(sofar)) return false;
        }
        return true;
    });
}

bool createCopyOf(const std::string& path, const std::string* source) {
    if (!source || !exists(*source)) return false;
    // The parent folders are made before the copy and stay even if the copy fails.
    if (!createDirectories(ParentOf(path))) return false;
    return CopyIntoPlace(*source, path);
}

std::optional<std::vector<std::string>> subfilepaths(const std::string& path) {
    std::vector<std::string> result;
    std::vector<std::string> packages;
    const std::string root = path.empty() || path.back() == '/' ? path : path + "/";
    const bool whole = WalkTree(path, [&](const WalkEntry& entry) {
        const std::string& relative = entry.relative();
        // What lies below a package already listed is skipped, so the package appears as one item.
        // This needs the walk to give a folder before its contents. The stored prefix ends in a
        // slash, so "a.app/" does not hide "a.app2".
        for (const std::string& package : packages) {
            if (relative.compare(0, package.size(), package) == 0) return true;
        }
        const std::string full = root + relative;
        // Invisible items, folders and volumes are not listed. A package is no folder in the sense
        // of isFolder, so it gets through to the lines below.
        if (XStringLaunch::isInvisible(full) || XStringLaunch::isFolder(full) ||
            XStringLaunch::isVolume(full))
            return true;
        result.push_back(relative);
        if (XStringLaunch::isPackage(full)) packages.push_back(relative + "/");
        return true;
    });
    // An incomplete walk gives nullopt, so that a partial list is not taken for the whole.
    if (!whole) return std::nullopt;
    return result;
}

std::optional<std::string> stringWithFSRef(const FSRef* reference) {
    const auto path = FSCopyPathString(reference);
    if (!path || path->empty()) return std::nullopt;
    return path;
}

bool getFSRef(const std::string& path, FSRef* reference) { return FSMakeFromPosixPath(&path, reference); }

bool getFSCatalogInfo(const std::string& path, FSCatalogInfo* info, std::uint32_t bitmap) {
    if (!info) return false;
    // Zeroed before the first step that can fail, so fields that were not asked for, and all
    // fields after a failure, read as 0.
    std::memset(info, 0, sizeof *info);
    FSRef reference;
    if (!getFSRef(path, &reference)) return false;
    const auto status = orvel::statOf(reference);
    if (!status) return false;
    if (bitmap & kFSCatInfoNodeFlags) info->nodeFlags = S_ISDIR(status->st_mode) ? kFSNodeIsDirectoryMask : 0;
    // Seconds with the nanoseconds as a fraction: 5 s and 500000000 ns give 5.5.
    if (bitmap & kFSCatInfoContentMod)
        info->contentModDate = static_cast<double>(status->st_mtim.tv_sec) + status->st_mtim.tv_nsec / 1e9;
    if (bitmap & kFSCatInfoPermissions) {
        info->userID = status->st_uid;
        info->groupID = status->st_gid;
        info->mode = status->st_mode;
    }
    if (bitmap & kFSCatInfoFinderInfo) {
        // Missing Finder info is not a failure: the field stays zero and the function still
        // returns true.
        if (const auto finderInfo = orvel::readFinderInfo(reference.path))
            std::memcpy(info->finderInfo, finderInfo->data(), finderInfo->size());
    }
    // Only a regular file gets a data size. For other kinds st_size does not count file content,
    // so the field stays 0.
    if ((bitmap & kFSCatInfoDataSizes) && S_ISREG(status->st_mode))
        info->dataLogicalSize = static_cast<std::uint64_t>(status->st_size);
    if (bitmap & kFSCatInfoRsrcSizes) {
        if (const auto fork = orvel::readResourceFork(reference.path)) info->rsrcLogicalSize = fork->size();
    }
    return true;
}

bool setFSCatalogInfo(const std::string& path, const FSCatalogInfo* info, std::uint32_t bitmap) {
    if (!info) return false;
    struct stat status {};
    // A missing item or a link is refused before anything is changed.
    if (lstat(path.c_str(), &status) != 0 || S_ISLNK(status.st_mode)) return false;
    if (bitmap & kFSCatInfoPermissions) {
        // The owner is set before the mode, because changing the owner may clear the set-user-ID
        // and set-group-ID bits, which the mode then restores. If a later step fails, the changes
        // already made stay.
        if (fchownat(AT_FDCWD, path.c_str(), info->userID, info->groupID, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (fchmodat(AT_FDCWD, path.c_str(), info->mode & 07777, AT_SYMLINK_NOFOLLOW) != 0) return false;
    }
    if (bitmap & kFSCatInfoFinderInfo) {
        orvel::FinderInfo finderInfo;
        std::memcpy(finderInfo.data(), info->finderInfo, finderInfo.size());
        if (!orvel::writeFinderInfo(path, finderInfo)) return false;
    }
    return true;
}

std::optional<std::uint64_t> logicalSize(const std::string& path) {
    const auto forkSize = [](const std::string& item) -> std::uint64_t {
        // With a size of 0 the call only reports the attribute's length. Its -1, as for a missing
        // attribute, counts as 0.
        const ssize_t size = lgetxattr(item.c_str(), orvel::kResourceForkAttribute, nullptr, 0);
        return size > 0 ? static_cast<std::uint64_t>(size) : 0;
    };
    // The item as the caller names it: a link to a folder is that folder.
    struct stat status {};
    // An item that cannot be found has the size 0, not nullopt. Only the folder walk at the end
    // can give nullopt.
    if (path.empty() || stat(path.c_str(), &status) != 0) return 0;
    if (!S_ISDIR(status.st_mode)) {
        // Data and resource fork are added up: 100 bytes of data and a fork of 20 give 120.
        return (S_ISREG(status.st_mode) ? static_cast<std::uint64_t>(status.st_size) : 0) + forkSize(path);
    }
    const std::string root = path.back() == '/' ? path : path + "/";
    return SumTree(path, [&](const WalkEntry& entry) -> std::uint64_t {
        // Links count as nothing: what they point at lies elsewhere.
        const struct stat* status = entry.status();
        if (!status || !S_ISREG(status->st_mode)) return 0;
        // One buffer per thread keeps its capacity from entry to entry, so building the path
        // seldom needs new memory and threads do not share it.
        thread_local std::string item;
        item.assign(root).append(entry.relative());
        return static_cast<std::uint64_t>(status->st_size) + forkSize(item);
    });
}

std::optional<orvel::Value> logicalSizeNumber(const std::string& path) {
    const auto size = logicalSize(path);
    if (!size) return std::nullopt;
    return orvel::Value(*size);
}

bool isMachOBinary(const std::string& path) { return IsMachOFile(path); }

std::optional<std::string> stringWithFindFolder(std::int16_t domain, OSType type, bool createFolder) {
    const auto folder = FindFolder(domain, type, createFolder);
    if (!folder) return std::nullopt;
    return folder->string();
}

std::optional<std::string> stringWithApplicationTemporary() {
    BORRIN_LOG_INFO(info);
    return Guarded(info, std::optional<std::string>(), [&]() -> std::optional<std::string> {
        const auto base = FindFolder(kUserDomain, kUserSpecificTemporaryFolderType, true);
        // The base is checked before something is made in it, since whoever may write to the base
        // can rename what lies inside.
        if (!base || !IsOwnPrivateFolder(base->string())) return std::nullopt;
        std::string name;
        if (const orvel::Bundle* main = CFBundleGetMainBundle()) name = main->identifier().value_or("");
        // The executable's file name steps in when there is no main bundle or it has no
        // identifier.
        if (name.empty()) name = orvel::ownExecutable().filename().string();
        const std::string folder = (*base / name).string();
        // EEXIST is accepted because an earlier run may have made the folder. mkdir says nothing
        // about the owner or mode of an existing item, so the check below is needed in both cases.
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
        if (!IsOwnPrivateFolder(folder)) return std::nullopt;
        return folder;
    });
}

std::optional<std::string> bundleIdentifier(const std::string& path) {
    const auto bundle = orvel::Bundle::open(expandingTilde(path));
    return bundle ? bundle->identifier() : std::nullopt;
}

std::optional<orvel::Bundle> createCFBundle(const std::string& path) {
    return CFBundleCreateFromPOSIXPath(&path);
}

std::optional<std::string> HFSPath(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::string hfs;
    for (const std::string& component : Components(path)) {
        if (component == "/") continue;
        std::string name = component;
        // A colon separates HFS names but may be part of a POSIX name, so it is written as a
        // slash: "/a/b:c" gives "a:b/c".
        std::replace(name.begin(), name.end(), ':', '/');
        hfs += ":" + name;
    }
    // A relative path keeps the leading colon and an absolute one loses it: "a/b" gives ":a:b",
    // and "/a/b" gives "a:b".
    if (path[0] != '/') return hfs.empty() ? std::string(":") : hfs;
    return hfs.empty() ? std::string(":") : hfs.substr(1);
}

std::optional<orvel::AliasRecord> aliasHandle(const std::string& path) {
    return orvel::aliasRecordOf(expandingTilde(path));
}

std::optional<orvel::Data> aliasData(const std::string& path) {
    const auto record = aliasHandle(path);
    if (!record) return std::nullopt;
    return orvel::aliasRecordBytes(*record);
}

std::optional<std::string> stringWithAliasData(const orvel::Data* data) {
    if (!data) return std::nullopt;
    const auto record = orvel::aliasRecordFromBytes(*data);
    return record ? orvel::resolveAlias(*record) : std::nullopt;
}

std::string stringByResolveAliasFile(const std::string& path) { return path; }

std::optional<orvel::Value::Dictionary> storeableDictionary(const std::string& path) {
    BORRIN_LOG_INFO(info);
    return Guarded(info, std::optional<orvel::Value::Dictionary>(),
                   [&]() -> std::optional<orvel::Value::Dictionary> {
                       const auto bytes = aliasData(path);
                       if (!bytes) return std::nullopt;
                       // A path below the home folder is stored with a tilde, so it still fits if
                       // the home folder moves. stringWithStoreableDictionary expands it again.
                       return orvel::Value::Dictionary{{"Path", orvel::Value(abbreviatingWithTilde(path))},
                                                       {"Alias", orvel::Value(*bytes)}};
                   });
}

std::optional<std::string> stringWithStoreableDictionary(const orvel::Value::Dictionary* dictionary,
                                                         bool resolveAliasFirst) {
    if (!dictionary) return std::nullopt;
    std::optional<std::string> stored;
    const auto path = dictionary->find("Path");
    if (path != dictionary->end() && path->second.asString())
        stored = expandingTilde(*path->second.asString());
    // A stored path that no longer exists is dropped, which lets the alias answer in its place.
    if (stored && !exists(*stored)) stored.reset();
    std::optional<std::string> resolved;
    const auto alias = dictionary->find("Alias");
    if (alias != dictionary->end() && alias->second.asData())
        resolved = stringWithAliasData(alias->second.asData());
    // Both candidates are worked out by now; the flag only sets which one wins when both are
    // there.
    if (resolveAliasFirst) return resolved ? resolved : stored;
    return stored ? stored : resolved;
}

std::uint32_t pathComponentsCount(const std::string& path) {
    // The root slash is not counted, so "/a/b" and "a/b" both have 2 components.
    const auto components = Components(path);
    return static_cast<std::uint32_t>(
        std::count_if(components.begin(), components.end(), [](const std::string& c) { return c != "/"; }));
}

std::int64_t compareAsPath(const std::string& path, const std::string* other) {
    // NSNotFound is not an ordering, so a caller that may pass null must test for it first.
    if (!other) return NSNotFound;
    const std::uint32_t mine = pathComponentsCount(path), theirs = pathComponentsCount(*other);
    // Depth decides first, so "/z" comes before "/a/b". Paths of equal depth are compared as plain
    // strings, which makes "/a" and "/a/" differ.
    if (mine != theirs) return mine < theirs ? NSOrderedAscending : NSOrderedDescending;
    const int order = path.compare(*other);
    return order < 0 ? NSOrderedAscending : order > 0 ? NSOrderedDescending : NSOrderedSame;
}

void appendPathComponent(std::string& path, const std::string* component) {
    if (!component || component->empty()) return;
    std::string tail = *component;
    while (!tail.empty() && tail.front() == '/') tail.erase(0, 1);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // One slash joins the parts whatever their ends held: "/a/" and "/b" give "/a/b". An empty
    // path gets none, so the result stays relative.
    if (!path.empty() && path.back() != '/') path += "/";
    path += tail;
}

}  // namespace borrin::XStringPath
