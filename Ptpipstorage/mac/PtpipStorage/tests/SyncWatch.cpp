// Takes the program's own open, rename, unlink, lsetxattr, fsetxattr, fsync and
// fdatasync, notes them, and passes each on to the C library, unless a test
// has a sync fail.
#include "SyncWatch.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace synctest {
namespace {

using Inode = std::pair<dev_t, ino_t>;

// One mutex guards this record, which the replaced C functions fill and the queries read. `clock`
// is a plain counter raised for each noted event, so two values tell only which event came later.
// Syncs and attributes are kept by inode and so follow a file through a rename, while names and
// removals are kept under the path text the caller passed, so a query must spell the path the same
// way.
struct Watch {
    std::mutex lock;
    uint64_t clock = 0;
    std::set<Inode> synced;                   // files and folders synced at least once
    std::map<Inode, uint64_t> folderSynced;   // folder -> when last synced
    std::map<std::string, uint64_t> named;    // path -> when it last got its name
    std::map<std::string, uint64_t> removed;  // path -> when it was last removed
    std::map<Inode, uint64_t> attributesSet;  // file -> when an attribute was last set on it
    std::map<Inode, uint64_t> fullySynced;    // file -> when it was last synced with fsync
    std::function<void(const std::string&, const std::string&)> observer;
    std::set<std::string> failing;  // paths whose next sync fails
};

Watch& TheWatch() {
    static Watch* watch = new Watch;  // outlives every static that may sync at exit
    return *watch;
}

// Gives "." for "a", "/" for "/a" and "/x" for "/x/a", so the result can be passed to stat in each
// case.
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool InodeOf(const std::string& path, Inode& inode) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    inode = {info.st_dev, info.st_ino};
    return true;
}

template <typename Function>
Function Next(const char* name) {
    // RTLD_NEXT looks for the definition after this one in the search order. A plain call by name
    // would come back to the replacement below and recurse.
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Runs only after a sync that succeeded. fdatasync marks the file as synced but leaves
// `fullySynced` alone, since it need not write extended attributes out.
void Synced(int fd, bool withAttributes) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return;
    Watch& watch = TheWatch();
    std::lock_guard<std::mutex> guard(watch.lock);
    const Inode inode{info.st_dev, info.st_ino};
    watch.synced.insert(inode);
    if (S_ISDIR(info.st_mode)) watch.folderSynced[inode] = ++watch.clock;
    if (withAttributes) watch.fullySynced[inode] = ++watch.clock;
}

// A new file may have the inode of one removed before: nothing of that one holds for it.
void Created(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return;
    const Inode inode{info.st_dev, info.st_ino};
    Watch& watch = TheWatch();
    std::lock_guard<std::mutex> guard(watch.lock);
    watch.synced.erase(inode);
    watch.attributesSet.erase(inode);
    watch.fullySynced.erase(inode);
}

void AttributeSet(const Inode& inode) {
    Watch& watch = TheWatch();
    std::lock_guard<std::mutex> guard(watch.lock);
    watch.attributesSet[inode] = ++watch.clock;
}

}  // namespace

// Needs the file itself synced and, if a rename gave it this path, a later sync of its folder.
// With the rename at 5, a folder sync at 6 gives true and one at 4 gives false. Only rename fills
// `named`, so for other paths the file's own sync decides.
bool SurvivesAPowerCut(const std::string& path) {
    Inode file, folder;
    if (!InodeOf(path, file) || !InodeOf(FolderOf(path), folder)) return false;
    Watch& watch = TheWatch();
    std::lock_guard<std::mutex> guard(watch.lock);
    if (!watch.synced.count(file)) return false;
    const auto named = watch.named.find(path);
    if (named == watch.named.end()) return true;  // named before the watch began
    const auto folderSynced = watch.folderSynced.find(folder);
    return folderSynced != watch.folderSynced.end() && folderSynced->second > named->second;
}

// False also when no attribute was noted for the file: both entries must exist, with the fsync
// after the last attribute set.
bool AttributesSurviveAPowerCut(const std::string& path) {
    Inode file;
    if (!InodeOf(path, file)) return false;
    Watch& watch = TheWatch();
    std::lock_guard<std::mutex> guard(watch.lock);
    const auto set = watch.attributesSet.find(file);
    const auto synced = watch.fullySynced.find(file);
    return set != watch.attributesSet.end() && synced != watch.fullySynced.end() &&
           synced->second > set->second;
}

// The path must be gone now, its unlink noted here, and its folder synced after that. A name that
// went away through a rename has no entry in `removed` from it.
bool RemovalSurvivesAPowerCut(const std::string& path) {
    Inode folder, file;
    if (InodeOf(path, file) || !InodeOf(FolderOf(path), folder)) return false;
    Watch& watch = TheWatch();
    std::lock_guard<std::mutex> guard(watch.lock);
    const auto removed = watch.removed.find(path);
    const auto folderSynced = watch.folderSynced.find(folder);
    return removed != watch.removed.end() && folderSynced != watch.folderSynced.end() &&
           folderSynced->second > removed->second;
}

// Replaces the observer set before; an empty function ends the observing.
void Observe(std::function<void(const std::string& step, const std::string& path)> observer) {
    Watch& watch = TheWatch();
    std::lock_guard<std::mutex> guard(watch.lock);
    watch.observer = std::move(observer);
}

// Holds for one sync, as `Sync` erases the entry when it matches. `path` must equal what
// /proc/self/fd shows for the descriptor, so an absolute path with symbolic links resolved.
void FailNextSync(const std::string& path) {
    Watch& watch = TheWatch();
    std::lock_guard<std::mutex> guard(watch.lock);
    watch.failing.insert(path);
}

namespace {

// The observer is called without the watch's lock: it may ask the watch.
void Tell(const char* step, const char* path) {
    std::function<void(const std::string&, const std::string&)> observer;
    {
        Watch& watch = TheWatch();
        std::lock_guard<std::mutex> guard(watch.lock);
        // The copy stays valid if `Observe` installs another observer during the call. The mutex
        // is not recursive, so calling with it held would deadlock an observer that queries the
        // watch.
        observer = watch.observer;
    }
    if (observer) observer(step, path);
}

std::string PathOf(int fd) {
    std::string path(4096, '\0');
    const ssize_t length =
        ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path.data(), path.size());
    // readlink adds no terminator, so its return value sets the length; on failure the path is
    // empty.
    path.resize(length > 0 ? size_t(length) : 0);
    return path;
}

// Tells of a sync of `fd` (with its attributes: fsync) and runs it, unless it is to fail.
int Sync(int fd, int (*next)(int), bool withAttributes) {
    const std::string path = PathOf(fd);
    bool fails = false;
    {
        Watch& watch = TheWatch();
        std::lock_guard<std::mutex> guard(watch.lock);
        // The entry is taken before the observer runs, so a failure the observer asks for meets a
        // later sync, not this one.
        fails = watch.failing.erase(path) > 0;
    }
    // fdatasync is told as "fsync" too, so observers see one step name for both.
    Tell("fsync", path.c_str());
    // The real sync is not run and nothing is noted, so the queries still see the file as unsynced
    // by this call.
    if (fails) {
        errno = EIO;
        return -1;
    }
    const int result = next(fd);
    if (result == 0) Synced(fd, withAttributes);
    return result;
}

}  // namespace
}  // namespace synctest

using synctest::TheWatch;

extern "C" int open(const char* path, int flags, ...) {
    static const auto next = synctest::Next<int (*)(const char*, int, ...)>("open");
    mode_t mode = 0;
    // The caller passes a mode only with these flags, and reading an absent argument is undefined.
    // O_TMPFILE contains the O_DIRECTORY bit, so the whole mask is compared; otherwise a plain
    // folder open would match.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    synctest::Tell("open", path);
    struct stat before {};
    // Has to be asked before the real open, after which the file exists either way.
    const bool creates = (flags & O_CREAT) != 0 && ::lstat(path, &before) != 0;
    const int fd = next(path, flags, mode);
    if (fd >= 0 && creates) synctest::Created(fd);
    return fd;
}

extern "C" int rename(const char* from, const char* to) {
    static const auto next = synctest::Next<int (*)(const char*, const char*)>("rename");
    // Told before the real call, so the observer finds the files as they were before the step.
    synctest::Tell("rename", to);
    const int result = next(from, to);
    if (result == 0) {
        auto& watch = TheWatch();
        std::lock_guard<std::mutex> guard(watch.lock);
        // Noted only on success and after the call, so a folder sync noted earlier does not count
        // for the new name.
        watch.named[to] = ++watch.clock;
    }
    return result;
}

extern "C" int unlink(const char* path) {
    static const auto next = synctest::Next<int (*)(const char*)>("unlink");
    synctest::Tell("unlink", path);
    const int result = next(path);
    if (result == 0) {
        auto& watch = TheWatch();
        std::lock_guard<std::mutex> guard(watch.lock);
        watch.removed[path] = ++watch.clock;
    }
    return result;
}

extern "C" int lsetxattr(const char* path, const char* name, const void* value, size_t size, int flags) {
    static const auto next =
        synctest::Next<int (*)(const char*, const char*, const void*, size_t, int)>("lsetxattr");
    synctest::Tell("setxattr", path);
    const int result = next(path, name, value, size, flags);
    synctest::Inode inode;
    // The attribute call has only a path, but the record is by inode, so that a later fsync
    // through a descriptor can be matched to it.
    if (result == 0 && synctest::InodeOf(path, inode)) synctest::AttributeSet(inode);
    return result;
}

extern "C" int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
    static const auto next = synctest::Next<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr");
    synctest::Tell("setxattr", synctest::PathOf(fd).c_str());
    const int result = next(fd, name, value, size, flags);
    struct stat info {};
    if (result == 0 && ::fstat(fd, &info) == 0) synctest::AttributeSet({info.st_dev, info.st_ino});
    return result;
}

extern "C" int fsync(int fd) {
    static const auto next = synctest::Next<int (*)(int)>("fsync");
    return synctest::Sync(fd, next, true);
}

extern "C" int fdatasync(int fd) {
    static const auto next = synctest::Next<int (*)(int)>("fdatasync");
    return synctest::Sync(fd, next, false);
}
