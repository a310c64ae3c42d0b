// Takes the process's fsync, notes it when its file is a folder, and passes it
// on to the C library.
#include "FolderSyncWatch.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <utility>

namespace ovt::test {
namespace {

using Inode = std::pair<dev_t, ino_t>;

struct Watch {
    std::mutex lock;
    // Keyed by device and inode, so that a descriptor in fsync and a path in a test find the same
    // folder.
    std::map<Inode, std::set<std::string>> namesAtSync;
};

Watch& TheWatch() {
    static Watch* watch = new Watch;  // outlives every static that may sync at exit
    return *watch;
}

std::set<std::string> NamesIn(int folder) {
    std::set<std::string> names;
    // Opening through /proc gives a separate read position, so the caller's descriptor is neither
    // moved nor closed by closedir.
    DIR* entries = opendir(("/proc/self/fd/" + std::to_string(folder)).c_str());
    if (entries == nullptr) return names;
    while (const dirent* entry = readdir(entries)) names.insert(entry->d_name);
    closedir(entries);
    return names;
}

}  // namespace

std::set<std::string> NamesAtLastSyncOf(const std::filesystem::path& folder) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) return {};
    Watch& watch = TheWatch();
    std::lock_guard guard(watch.lock);
    const auto synced = watch.namesAtSync.find({info.st_dev, info.st_ino});
    return synced == watch.namesAtSync.end() ? std::set<std::string>{} : synced->second;
}

}  // namespace ovt::test

extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    // RTLD_NEXT finds the definition after this one; a plain call to fsync here would call itself
    // without end.
    static const auto next = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        // Read before the sync runs, so a name added while it runs is not counted as made durable.
        std::set<std::string> names = ovt::test::NamesIn(fd);
        ovt::test::Watch& watch = ovt::test::TheWatch();
        std::lock_guard guard(watch.lock);
        // Replaces the names of the folder's earlier sync.
        watch.namesAtSync[{info.st_dev, info.st_ino}] = std::move(names);
    }
    return next(fd);
}
