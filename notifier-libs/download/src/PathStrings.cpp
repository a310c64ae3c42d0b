/*
 * Answers questions about paths and creates, copies, renames and removes the items they name. Most
 * questions go through Stat or access, and the operations ask them first, so that a refusal comes
 * back as its own result code before anything on disk changes. The autoname variants first pass
 * the wanted path through the search for an unused name. Nothing is remembered between calls: each
 * answer describes the file system at that moment and may be outdated by the next call.
 */
#include "Kondra/PathStrings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "orvel/file_copy.h"
#include "orvel/file_items.h"
#include "orvel/paths.h"
#include "orvel/rename_without_replacing.h"
#include "orvel/text.h"
#include "orvel/unique_fd.h"
#include "orvel/write_all.h"

namespace kondra {
namespace {

namespace fs = std::filesystem;

// stat follows links, so the result describes the item a link names, and a link to nothing counts
// as absent. A failure of any kind, such as a folder that may not be searched, gives nullopt too.
std::optional<struct stat> Stat(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    return st;
}

// The folder a path lies in; empty when the path has no parent to speak of.
std::string ParentOf(const std::string& path) {
    // Normalising works on the text alone: "/a/b/../c" gives "/a". A path with a trailing slash,
    // such as "/a/b/", has no file name and gives an empty string, as does a bare "name"; callers
    // take empty as a reason to refuse.
    const fs::path p = fs::path(path).lexically_normal();
    if (!p.has_relative_path() || !p.has_filename()) return {};
    return p.parent_path().string();
}

// Looks at the owner's mode bits alone, whoever runs the process. IsReadable and its siblings ask
// the kernel through access instead, so the two families can disagree, for example on another
// user's file.
bool OwnerMay(const std::string& path, mode_t bit) {
    const auto st = Stat(path);
    return st && (st->st_mode & bit);
}

// Takes 0 or an errno value. Whatever has no case of its own ends as kParameterError, so that code
// also covers plain I/O failures.
int ResultOf(int error) {
    switch (error) {
        case 0:
            return kNoErr;
        case ENOSPC:
            return kDiskFull;
        case ENOENT:
            return kFileNotFound;
        case EEXIST:
            return kDuplicateName;
        case ENOMEM:
            return kMemoryFull;
        case EACCES:
        case EPERM:
            return kAccessDenied;
        default:
            return kParameterError;
    }
}

}  // namespace

bool Exists(const std::string& path) { return Stat(path).has_value(); }
// Whatever exists and is no directory counts as a file here, devices and sockets included.
bool FileExists(const std::string& path) { return Exists(path) && !S_ISDIR(Stat(path)->st_mode); }
bool DirectoryExists(const std::string& path) { return Exists(path) && S_ISDIR(Stat(path)->st_mode); }

bool IsReadable(const std::string& path) { return !path.empty() && ::access(path.c_str(), R_OK) == 0; }
bool IsWritable(const std::string& path) { return !path.empty() && ::access(path.c_str(), W_OK) == 0; }
bool IsExecutable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }
// Deleting an item changes the folder that holds it, so the folder's write permission counts here
// and not the item's own.
bool IsDeletable(const std::string& path) {
    const std::string parent = ParentOf(path);
    return Exists(path) && !parent.empty() && IsWritable(parent) && !IsLockedByFinder(path);
}

bool UserPrivileges(const std::string& path, std::uint8_t* privileges) {
    // The owner's three bits are shifted down to 0 to 7, with 4 for read, 2 for write and 1 for
    // execute: mode 0644 gives 6. On failure *privileges is left untouched.
    const auto st = Stat(path);
    if (!privileges || !st) return false;
    *privileges = static_cast<std::uint8_t>((st->st_mode >> 6) & 7);
    return true;
}
bool CanUserAccessToRead(const std::string& path) { return OwnerMay(path, S_IRUSR); }
bool CanUserAccessToWrite(const std::string& path) { return OwnerMay(path, S_IWUSR); }
bool CanUserAccessToExecute(const std::string& path) { return OwnerMay(path, S_IXUSR); }

std::uint64_t DataLogicalSize(const std::string& path) {
    const auto st = Stat(path);
    return st ? static_cast<std::uint64_t>(st->st_size) : 0;
}
std::uint64_t DataPhysicalSize(const std::string& path) {
    const auto st = Stat(path);
    // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are 4096
    // bytes. A sparse file can therefore come out smaller than its logical size.
    return st ? static_cast<std::uint64_t>(st->st_blocks) * 512 : 0;
}
// The fork is read on the item a link names, as the data fork's size is.
std::uint64_t ResourceLogicalSize(const std::string& path) {
    if (path.empty()) return 0;
    const auto reference = orvel::referenceTo(path);
    if (!reference) return 0;
    const auto fork = orvel::readResourceFork(reference->path);
    return fork ? fork->size() : 0;
}
// The fork lies in an extended attribute, which has no allocation blocks of its own to count.
std::uint64_t ResourcePhysicalSize(const std::string& path) { return ResourceLogicalSize(path); }
std::uint64_t FileLogicalSize(const std::string& path) {
    return DataLogicalSize(path) + ResourceLogicalSize(path);
}
std::uint64_t FilePhysicalSize(const std::string& path) {
    return DataPhysicalSize(path) + ResourcePhysicalSize(path);
}

bool IsLockedByFinder(const std::string& path) { return !path.empty() && orvel::isLocked(path); }

bool SetFinderLock(const std::string& path, bool locked) {
    return Exists(path) && orvel::setLocked(path, locked) == 0;
}

// Without autoname an existing file at the path is emptied and rewritten. With it the contents go
// to an unused name beside it, and the caller isn't told which.
int CreateFileWithContents(const std::string& given, const std::optional<std::string>& contents,
                           bool autoname) {
    std::string path = given;
    if (autoname) {
        const auto free = UnusedFinderFilePath(given);
        if (!free) return kParameterError;
        path = *free;
    }
    const std::string parent = ParentOf(path);
    if (parent.empty()) return kParameterError;
    if (!DirectoryExists(parent)) return kFileNotFound;
    if (!IsWritable(parent)) return kAccessDenied;
    // An empty file is made without asking for space. VolumeFreeSpace gives 0 when the volume
    // can't be read, which ends here as kDiskFull for contents of any length.
    if (contents && VolumeFreeSpace(parent) < contents->size()) return kDiskFull;
    // O_NOFOLLOW makes the open fail when the last component is a link, so the file a link names
    // is never emptied through it.
    const orvel::UniqueFd file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file || (contents && !orvel::writeAll(file.get(), *contents))) return kParameterError;
    return kNoErr;
}

int CopyFileTo(const std::string& source, const std::optional<std::string>& givenTarget, bool autoname) {
    if (!givenTarget || givenTarget->empty()) return kParameterError;
    if (!FileExists(source)) return kFileNotFound;
    if (!CanUserAccessToRead(source)) return kAccessDenied;
    const std::string folder = ParentOf(*givenTarget);
    if (!DirectoryExists(folder)) return kFileNotFound;
    if (!CanUserAccessToWrite(folder)) return kAccessDenied;
    std::string target = *givenTarget;
    if (autoname) {
        const auto free = UnusedFinderFilePath(target);
        if (!free) return kParameterError;
        target = *free;
    } else if (Exists(target)) {
        return kDuplicateName;
    }
    // Checked before the target is created, so a full disk leaves no empty file behind.
    if (VolumeFreeSpace(folder) < DataPhysicalSize(source)) return kDiskFull;
    const orvel::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    // O_EXCL fails if the name was taken after the check above, or holds a link to nothing, which
    // Exists does not see.
    const orvel::UniqueFd out(
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!in || !out || !orvel::copyFileRange(in.get(), 0, out.get(), 0, DataLogicalSize(source))) {
        // An open `out` means this call created the target, so the unlink removes only its own
        // partial copy and never an item that was there before.
        if (out) ::unlink(target.c_str());
        return kParameterError;
    }
    return kNoErr;
}

int CreateDirectoryWithRecursively(const std::string& path, bool recursively) {
    // Stays kDuplicateName when the loop finds every component in place and makes nothing.
    int result = kDuplicateName;
    fs::path whole = fs::path(path).lexically_normal();
    if (!whole.has_filename()) whole = whole.parent_path();  // a trailing slash names the same folder
    fs::path growing;
    for (const auto& component : whole) {
        growing /= component;
        if (Exists(growing.string())) continue;
        const std::string parent = ParentOf(growing.string());
        if (parent.empty() || !DirectoryExists(parent)) continue;
        // With only "/a" present and "/a/b/c" wanted, a recursive call makes "/a/b" and then
        // "/a/b/c"; a plain one stops at "/a/b" with nothing made. If mkdir fails further down,
        // the folders already made stay.
        if (!recursively && growing != whole) return result;
        if (::mkdir(growing.c_str(), 0755) != 0) return ResultOf(errno);
        result = kNoErr;
    }
    return result;
}

int RenameFileTo(const std::string& path, const std::optional<std::string>& name) {
    // The name must be one plain component, because a slash or ".." would move the item out of its
    // folder.
    if (!name || name->empty() || *name == "." || *name == ".." || name->find('/') != std::string::npos ||
        !Exists(path))
        return kParameterError;
    const fs::path from(path);
    const fs::path to = from.parent_path() / *name;
    // On a card's FAT or exFAT the new name is claimed first: a kill then leaves an empty file under
    // it and the item under its own, nothing lost.
    const orvel::ClaimRoad claim;
    return ResultOf(orvel::renameWithoutReplacing(AT_FDCWD, from, AT_FDCWD, to, &claim).error);
}

int RemoveFileForcefully(const std::string& path, bool forcefully) {
    struct stat st;
    // lstat looks at the link itself, so a link to nothing can still be removed.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return kParameterError;
    const std::string parent = ParentOf(path);
    // The item's own owner write bit is required as well as the folder's, though the kernel asks
    // only for the folder's to remove a file.
    if (!(st.st_mode & S_IWUSR) || parent.empty() || !CanUserAccessToWrite(parent)) return kAccessDenied;
    if (IsLockedByFinder(path)) {
        // A locked item stays unless the caller asked to force it.
        if (!forcefully || !SetFinderLock(path, false)) return kParameterError;
    }
    // The one item: a file, a link or an empty folder; a folder that holds anything stays.
    return ::remove(path.c_str()) == 0 ? kNoErr : kParameterError;
}

// Gives the path back unchanged when it is free. Otherwise it counts up: with "/a/photo.jpg" taken
// it tries "/a/photo 1.jpg", then "/a/photo 2.jpg". The name isn't reserved, so the caller must
// still be ready to find it taken.
std::optional<std::string> UnusedFinderPathForDirectory(const std::string& path, bool directory) {
    if (!Exists(path)) return path;
    const std::string parent = ParentOf(path);
    if (parent.empty()) return std::nullopt;
    const std::string name = fs::path(path).lexically_normal().filename().string();
    std::string base = name, extension;
    if (!directory) {
        const std::size_t dot = name.rfind('.');
        // Only the last dot splits: "x.tar.gz" becomes "x.tar 1.gz". A leading dot is part of the
        // name, so ".profile" becomes ".profile 1".
        if (dot != std::string::npos && dot != 0)
            base = name.substr(0, dot), extension = name.substr(dot + 1);
    }
    if (base.empty()) return std::nullopt;
    constexpr std::size_t kMaxName = 255;
    for (int n = 1;; ++n) {
        std::string candidate = base + " " + std::to_string(n) + (extension.empty() ? "" : "." + extension);
        if (candidate.size() > kMaxName) {
            // A 251-byte base with extension "txt" makes a 257-byte candidate, so 2 bytes come off
            // the base. Setting n to 0 restarts the count at 1, since the shorter base begins a
            // new series of names.
            const std::size_t excess = candidate.size() - kMaxName;
            if (excess >= base.size()) return std::nullopt;
            base = std::string(orvel::text::cutAtCharacter(base, base.size() - excess));
            n = 0;
            continue;
        }
        const std::string full = (fs::path(parent) / candidate).string();
        if (!Exists(full)) return full;
    }
}

std::optional<std::string> UnusedFinderFilePath(const std::string& path) {
    return UnusedFinderPathForDirectory(path, false);
}

std::string ConvertSlashToColon(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c == '/') c = ':';
    return out;
}

// Doesn't undo ConvertSlashToColon for text that held colons already: "a/b:c" becomes "a:b:c" and
// comes back as "a/b/c".
std::string ConvertColonToSlash(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c == ':') c = '/';
    return out;
}

std::optional<std::string> DisplayPathWithSeparator(const std::string& path, std::string_view separator) {
    if (!Exists(path)) return std::nullopt;
    const std::string joint = separator.empty() ? ":" : std::string(separator);
    std::string display;
    for (const auto& component : fs::path(path).lexically_normal()) {
        const std::string name = component.string();
        // Skips the root and the empty component a trailing slash leaves, so "/media/card/a.txt"
        // reads "media:card:a.txt" with the default joint. The root alone gives an empty string,
        // not nullopt.
        if (name.empty() || name == "/") continue;
        display += (display.empty() ? "" : joint) + name;
    }
    return display;
}

bool VolumeTotalSpaceFreeSpace(const std::string& path, std::uint64_t* total, std::uint64_t* free) {
    struct statvfs vfs;
    if (path.empty() || ::statvfs(path.c_str(), &vfs) != 0) return false;
    // statvfs counts blocks in units of f_frsize, not f_bsize: 1000 blocks of 4096 make 4096000
    // bytes.
    if (total) *total = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    // f_bavail leaves out the blocks kept back for root, so this is what an ordinary user can
    // still fill.
    if (free) *free = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return true;
}

std::uint64_t VolumeTotalSpace(const std::string& path) {
    std::uint64_t total = 0;
    return VolumeTotalSpaceFreeSpace(path, &total, nullptr) ? total : 0;
}

std::uint64_t VolumeFreeSpace(const std::string& path) {
    std::uint64_t free = 0;
    return VolumeTotalSpaceFreeSpace(path, nullptr, &free) ? free : 0;
}

std::optional<std::string> HomePicturesDirectory() {
    const auto folders = orvel::paths::userFolders(::geteuid());
    if (!folders) return std::nullopt;
    std::error_code ec;
    // An existing folder is no error here, so the call makes the folder when needed and otherwise
    // just confirms it.
    fs::create_directories(folders->pictures, ec);
    if (ec || !fs::is_directory(folders->pictures)) return std::nullopt;
    return folders->pictures.string();
}

}  // namespace kondra
