/*
 * Lists, walks, sums, removes and copies file trees, working mostly from open folder descriptors.
 * WalkFolder is the recursion behind both WalkTree and SumTree: it reads a folder with NamesIn and
 * hands each WalkEntry to the callback before going down into it. CopyIntoPlace has CopyItem build
 * the whole copy under a free name beside the destination, then renames it into place, or
 * exchanges the two and removes the old item with RemoveTree. Folders below a root are opened with
 * O_NOFOLLOW, so a link that has taken a folder's place is not entered.
 */
#include "FileTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include <orvel/file_copy.h>
#include <orvel/file_items.h>
#include <orvel/remove_tree.h>
#include <orvel/unique_fd.h>

namespace borrin {

namespace {

using orvel::UniqueFd;

// O_NOFOLLOW makes the open fail when the last part of the path is a link, and O_DIRECTORY when it
// is no folder. The roots of walks and the parent folders of copies are opened without O_NOFOLLOW,
// since a link is followed there.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct Name {
    std::string name;
    unsigned char type;
    bool operator<(const Name& other) const { return name < other.name; }
};

// The names in an open folder with their kinds as the listing gives them, sorted; false when it
// cannot be read.
bool NamesIn(int folder, std::vector<Name>& names) {
    // The stream takes over the descriptor it is given and closedir closes it, so it gets a
    // duplicate and the caller's stays open. Both share one read position, so the listing starts
    // where the caller's descriptor stands.
    const int copy = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return false;
    DIR* stream = fdopendir(copy);
    if (!stream) {
        close(copy);
        return false;
    }
    // readdir returns null both at the end and on an error; only errno tells them apart, so it has
    // to be zero beforehand.
    errno = 0;
    while (const dirent* entry = readdir(stream)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        names.push_back(Name{name, entry->d_type});
    }
    const bool ok = errno == 0;
    closedir(stream);
    std::sort(names.begin(), names.end());
    return ok;
}

// Appends to what the vector already holds; only the new names are in order among themselves.
bool NamesIn(int folder, std::vector<std::string>& names) {
    std::vector<Name> entries;
    if (!NamesIn(folder, entries)) return false;
    for (Name& entry : entries) names.push_back(std::move(entry.name));
    return true;
}

// Returns false if any part could not be read, but goes on with the remaining siblings. A visit
// that returns false sets stopped, which ends every level of the recursion; the result then still
// tells only whether something failed before that point. Each level keeps its folder open while
// its children are walked.
bool WalkFolder(int folder, const std::string& prefix, int depth,
                const std::function<bool(const WalkEntry&)>& visit, bool& stopped) {
    if (depth > kMaxTreeDepth) return false;
    std::vector<Name> names;
    if (!NamesIn(folder, names)) return false;
    bool ok = true;
    // One buffer serves all entries of this folder: with prefix "a" the base is 2, so "a/b" is cut
    // back to "a/" before "c" is added. The WalkEntry refers to this buffer and to the name, so a
    // visitor must copy what it wants to keep.
    std::string relative = prefix.empty() ? std::string() : prefix + "/";
    const std::size_t base = relative.size();
    for (const Name& name : names) {
        relative.resize(base);
        relative += name.name;
        const WalkEntry entry(folder, name.name, name.type, relative);
        if (!visit(entry)) {
            stopped = true;
            return ok;
        }
        if (!entry.isFolder()) continue;
        const UniqueFd child(openat(folder, name.name.c_str(), kFolderFlags));
        if (!child) {
            // Gone since the listing, or a link now: nothing of the tree is missed.
            if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) ok = false;
            continue;
        }
        // The call stands before "&& ok" so that the subtree is still walked after an earlier
        // failure.
        ok = WalkFolder(child.get(), relative, depth + 1, visit, stopped) && ok;
        if (stopped) return ok;
    }
    return ok;
}

// A name beside `path` that nothing has, for a copy to be made under.
std::string FreeNameBeside(const std::string& path) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The name is cut to 200 bytes so that the result fits the usual 255-byte limit: 1 for the
    // dot, 200, 6 for ".copy-" and 16 hexadecimal digits make 223. The name is not reserved here,
    // so whoever creates the item must refuse an existing one, as CopyItem does with O_EXCL,
    // mkdirat and symlinkat.
    for (;;) {
        char suffix[20];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        std::string candidate = folder + "." + name.substr(0, 200) + ".copy-" + suffix;
        struct stat status {};
        if (lstat(candidate.c_str(), &status) != 0 && errno == ENOENT) return candidate;
    }
}

// Finder information is carried over only when the source has it at its full size, and an absent
// or empty resource fork is skipped; neither counts as a failure. Failing to write an attribute
// that was read does.
bool CopyAttributes(int from, int to) {
    orvel::FinderInfo info{};
    if (fgetxattr(from, orvel::kFinderInfoAttribute, info.data(), info.size()) ==
        static_cast<ssize_t>(info.size())) {
        if (fsetxattr(to, orvel::kFinderInfoAttribute, info.data(), info.size(), 0) != 0) return false;
    }
    const ssize_t size = fgetxattr(from, orvel::kResourceForkAttribute, nullptr, 0);
    if (size > 0) {
        std::vector<std::uint8_t> fork(static_cast<std::size_t>(size));
        // The fork may have changed since its size was asked. A shorter one is written at the
        // length actually read, and a longer one no longer fits the buffer, so the read fails and
        // the copy with it.
        const ssize_t got = fgetxattr(from, orvel::kResourceForkAttribute, fork.data(), fork.size());
        if (got < 0 ||
            fsetxattr(to, orvel::kResourceForkAttribute, fork.data(), static_cast<std::size_t>(got), 0) != 0)
            return false;
    }
    return true;
}

// Copies one item and, for a folder, its contents by recursion. It stops at the first failure and
// leaves what it has made, which CopyIntoPlace then removes. The relative path is empty for the
// source itself, so beforeFile gets an empty string when the source is a single file.
bool CopyItem(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName,
              const std::string& relative, int depth, const CopyFileCheck& beforeFile) {
    if (depth > kMaxTreeDepth) return false;
    struct stat status {};
    if (fstatat(fromFolder, fromName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(status.st_mode)) {
        // The spare byte shows whether the link grew after fstatat: for a target of 5 bytes the
        // buffer holds 6, and a read that fills all 6 may have been cut off, so it is refused.
        std::vector<char> target(static_cast<std::size_t>(status.st_size) + 1);
        const ssize_t length = readlinkat(fromFolder, fromName.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) return false;
        target[static_cast<std::size_t>(length)] = '\0';
        return symlinkat(target.data(), toFolder, toName.c_str()) == 0;
    }
    if (S_ISDIR(status.st_mode)) {
        const UniqueFd from(openat(fromFolder, fromName.c_str(), kFolderFlags));
        // The folder starts with mode 0700 so that its children can be created; the source's mode
        // goes on last, since one such as 0555 would keep an ordinary user from adding them.
        if (!from || mkdirat(toFolder, toName.c_str(), 0700) != 0) return false;
        const UniqueFd to(openat(toFolder, toName.c_str(), kFolderFlags));
        std::vector<std::string> names;
        if (!to || !NamesIn(from.get(), names)) return false;
        for (const std::string& name : names) {
            if (!CopyItem(from.get(), name, to.get(), name, relative.empty() ? name : relative + "/" + name,
                          depth + 1, beforeFile))
                return false;
        }
        return CopyAttributes(from.get(), to.get()) && fchmod(to.get(), status.st_mode & 07777) == 0;
    }
    // Anything but a folder, a link or a regular file (a FIFO, a device) is not copied.
    if (!S_ISREG(status.st_mode)) return false;
    if (beforeFile && !beforeFile(relative)) return false;
    const UniqueFd from(openat(fromFolder, fromName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!from) return false;
    const UniqueFd to(
        openat(toFolder, toName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!to) return false;
    struct stat opened {};
    // The name may lead to another item than the one fstatat saw, so the kind is checked again on
    // the descriptor, and size and mode are taken from there too.
    if (fstat(from.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return false;
    return orvel::copyFileRange(from.get(), 0, to.get(), 0, static_cast<std::uint64_t>(opened.st_size)) &&
           CopyAttributes(from.get(), to.get()) && fchmod(to.get(), opened.st_mode & 07777) == 0;
}

// Splits at the last slash: "a" gives "." and "a", "/a" gives "/" and "a", "/x/y" gives "/x" and
// "y". A trailing slash leaves the name empty, which CopyIntoPlace refuses for a destination.
std::pair<std::string, std::string> FolderAndName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

// Some file systems list entries as DT_UNKNOWN; only then does this cost a status call.
bool WalkEntry::isFolder() const {
    if (type_ != DT_UNKNOWN) return type_ == DT_DIR;
    const struct stat* own = status();
    return own && S_ISDIR(own->st_mode);
}

// The first call fixes the answer, a failure included, so later calls make no further system call.
// The pointer leads into this entry and is valid only as long as the entry is.
const struct stat* WalkEntry::status() const {
    if (!examined_) {
        examined_ = true;
        readable_ = fstatat(folder_, name_.c_str(), &status_, AT_SYMLINK_NOFOLLOW) == 0;
    }
    return readable_ ? &status_ : nullptr;
}

bool WalkTree(const std::string& root, const std::function<bool(const WalkEntry&)>& visit) {
    const UniqueFd folder(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return false;
    bool stopped = false;
    return WalkFolder(folder.get(), std::string(), 1, visit, stopped);
}

// Sizes the root's direct entries on the calling thread, then shares out its folders among the
// threads. Each thread adds up its own subtotal and merges it once at the end.
std::optional<std::uint64_t> SumTree(const std::string& root,
                                     const std::function<std::uint64_t(const WalkEntry&)>& size) {
    const UniqueFd folder(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<Name> names;
    if (!folder || !NamesIn(folder.get(), names)) return std::nullopt;
    std::atomic<std::uint64_t> total{0};
    std::atomic<bool> whole{true};
    std::vector<const std::string*> folders;
    for (const Name& name : names) {
        const WalkEntry entry(folder.get(), name.name, name.type, name.name);
        total += size(entry);
        if (entry.isFolder()) folders.push_back(&name.name);
    }
    // The folders below the root go to a few threads, each walking whole subtrees: what a size
    // costs per file (a lookup by path) then overlaps.
    std::atomic<std::size_t> taken{0};
    const auto work = [&] {
        std::uint64_t own = 0;
        bool ok = true;
        const std::function<bool(const WalkEntry&)> visit = [&](const WalkEntry& entry) {
            own += size(entry);
            return true;
        };
        // Each increment of the shared counter hands out one index, so no folder is walked twice.
        // A thread leaves the loop when its index reaches the number of folders.
        for (std::size_t i; (i = taken++) < folders.size();) {
            const UniqueFd child(openat(folder.get(), folders[i]->c_str(), kFolderFlags));
            bool stopped = false;
            if (!child) {
                if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) ok = false;
                continue;
            }
            // The folder's name as prefix and the depth of 2 give the same relative paths and
            // depth limit as a walk from the root.
            ok = WalkFolder(child.get(), *folders[i], 2, visit, stopped) && ok;
        }
        total += own;
        if (!ok) whole = false;
    };
    // The calling thread is included: 8 cores and 2 folders give 2, so one helper is started.
    // Without folders the result is 0, no helper starts, and work finds nothing to take.
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(
        {std::max(1u, std::thread::hardware_concurrency()), kMaxSumThreads, folders.size()}));
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer helpers; the calling thread does the rest
        }
    }
    work();
    // Every helper uses this function's locals by reference, so all must have ended before the
    // total is read and the function returns.
    for (auto& helper : helpers) helper.join();
    if (!whole) return std::nullopt;
    return total.load();
}

bool ListFolder(const std::string& path, std::vector<std::string>& names) {
    const UniqueFd folder(open(path.c_str(), kFolderFlags));
    return folder && NamesIn(folder.get(), names);
}

bool ListFolder(int folder, std::vector<std::string>& names) { return NamesIn(folder, names); }

bool RemoveTree(const std::string& path) {
    if (path.empty()) return false;
    const auto [parentPath, name] = FolderAndName(path);
    const UniqueFd parent(open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return parent && orvel::removeTreeAt(parent.get(), name, {.stayOnMount = true, .keepGoing = true}) == 0;
}

bool CopyIntoPlace(const std::string& source, const std::string& destination,
                   const CopyFileCheck& beforeFile) {
    const auto [sourceFolderPath, sourceName] = FolderAndName(source);
    const auto [folderPath, name] = FolderAndName(destination);
    const UniqueFd sourceFolder(open(sourceFolderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const UniqueFd folder(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!sourceFolder || !folder || name.empty()) return false;
    const std::string temporary = FreeNameBeside(destination);
    const std::string temporaryName = FolderAndName(temporary).second;
    if (!CopyItem(sourceFolder.get(), sourceName, folder.get(), temporaryName, std::string(), 1,
                  beforeFile)) {
        RemoveTree(temporary);
        return false;
    }
    // A file or an empty folder is replaced at once; a folder with contents is exchanged with the
    // copy, and the old one then removed under the free name.
    if (renameat(folder.get(), temporaryName.c_str(), folder.get(), name.c_str()) == 0) return true;
    // These errors mean that the destination is a filled folder or that file and folder stand
    // against each other, which a plain rename refuses. After the exchange the temporary name
    // holds the old item, so that is what RemoveTree deletes.
    if ((errno == ENOTEMPTY || errno == EEXIST || errno == EISDIR || errno == ENOTDIR) &&
        renameat2(folder.get(), temporaryName.c_str(), folder.get(), name.c_str(), RENAME_EXCHANGE) == 0) {
        return RemoveTree(temporary);
    }
    RemoveTree(temporary);
    return false;
}

}  // namespace borrin
