// Loaded into the storage server by the kill tests (LD_PRELOAD): stops the
// plug-in at one point of storing a picture until the test says go, so the
// test can end the process exactly there. ORVEL_PAUSE_AT names the point:
//   stamp   the stamp's output has just been made: the stamped copy beside
//           the received file ("OvvTmpNNNN"), or the stored file's hidden
//           temporary name where the stamp writes straight into it
//   copy    the first bytes are about to go into the stored file's hidden
//           temporary name
//   place   the complete file is about to take its real name
// and where a file stored unchanged, or a picture stamped in place, becomes a
// second name of the received one:
//   link        the received file has just got its hidden temporary name
//   insert      its old head and mark are saved and synced; the blocks of the
//               new head are about to be inserted
//   inserted    the blocks are inserted, the new head not yet written
//   stamped     the new head is written, not yet synced (a saved old head
//               would still be at the file's end)
//   place-link  that name is about to become the real one
//   named-link  it has just become the real one (the received file not yet marked)
// With ORVEL_NO_INSERT set, inserting blocks fails as on a file system
// without it (tmpfs), so pictures take the copy road.
// ORVEL_PAUSE_DIR is where "paused" appears and "go" is waited for. Only the
// first time the point is reached pauses.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<int> g_pendingFd{-1};
std::atomic<bool> g_paused{false};
// The file the last insert went into (the plug-in stores on one thread).
std::atomic<ino_t> g_insertedInode{0};
// The hidden temporary name the last link made (the plug-in stores on one thread).
std::string g_linkedName;

const char* BaseName(const char* path) {
    const char* name = std::strrchr(path, '/');
    return name ? name + 1 : path;
}

bool IsPendingName(const char* path) {
    const char* name = BaseName(path);
    size_t length = std::strlen(name);
    return std::strncmp(name, ".OvtTarrow3-", 12) == 0 && length > 5 &&
           std::strcmp(name + length - 5, ".part") == 0;
}

bool IsStampCopyName(const char* path) { return std::strncmp(BaseName(path), "OvvTmp", 6) == 0; }

void PauseAt(const char* point) {
    const char* wanted = std::getenv("ORVEL_PAUSE_AT");
    const char* folder = std::getenv("ORVEL_PAUSE_DIR");
    if (!wanted || !folder || std::strcmp(wanted, point) != 0 || g_paused.exchange(true)) return;
    std::string paused = std::string(folder) + "/paused";
    std::string go = std::string(folder) + "/go";
    int fd = ::open(paused.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    struct stat info {};
    while (::stat(go.c_str(), &info) != 0) ::usleep(5000);
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

void Opened(int fd, const char* path, int flags) {
    if (fd < 0 || !(flags & O_CREAT)) return;
    if (IsPendingName(path)) g_pendingFd = fd;
    if (IsPendingName(path) || IsStampCopyName(path)) PauseAt("stamp");
}

int OpenAt(const char* symbol, int folder, const char* path, int flags, mode_t mode) {
    using Function = int (*)(int, const char*, int, ...);
    static const Function next = Next<Function>(symbol);
    int fd = next(folder, path, flags, mode);
    Opened(fd, path, flags);
    return fd;
}

int Open(const char* symbol, const char* path, int flags, mode_t mode) {
    using Function = int (*)(const char*, int, ...);
    static const Function next = Next<Function>(symbol);
    int fd = next(path, flags, mode);
    Opened(fd, path, flags);
    return fd;
}

mode_t ModeOf(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = ModeOf(flags, args);
    va_end(args);
    return Open("open", path, flags, mode);
}

__attribute__((visibility("default"))) int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = ModeOf(flags, args);
    va_end(args);
    return Open("open64", path, flags, mode);
}

__attribute__((visibility("default"))) int openat(int folder, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenAt("openat", folder, path, flags, mode);
}

__attribute__((visibility("default"))) int openat64(int folder, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenAt("openat64", folder, path, flags, mode);
}

__attribute__((visibility("default"))) ssize_t write(int fd, const void* data, size_t size) {
    using Function = ssize_t (*)(int, const void*, size_t);
    static const Function next = Next<Function>("write");
    if (fd == g_pendingFd) PauseAt("copy");
    return next(fd, data, size);
}

__attribute__((visibility("default"))) ssize_t copy_file_range(int in, off64_t* inOffset, int out,
                                                               off64_t* outOffset, size_t length,
                                                               unsigned flags) {
    using Function = ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned);
    static const Function next = Next<Function>("copy_file_range");
    if (out == g_pendingFd) PauseAt("copy");
    return next(in, inOffset, out, outOffset, length, flags);
}

__attribute__((visibility("default"))) int renameat2(int fromFolder, const char* from, int toFolder,
                                                     const char* to, unsigned flags) {
    using Function = int (*)(int, const char*, int, const char*, unsigned);
    static const Function next = Next<Function>("renameat2");
    const bool linked = IsPendingName(from) && g_linkedName == BaseName(from);
    if (IsPendingName(from)) PauseAt(linked ? "place-link" : "place");
    const int result = next(fromFolder, from, toFolder, to, flags);
    if (linked && result == 0) PauseAt("named-link");
    return result;
}

__attribute__((visibility("default"))) int fallocate(int fd, int mode, off_t offset, off_t length) {
    using Function = int (*)(int, int, off_t, off_t);
    static const Function next = Next<Function>("fallocate");
    if (!(mode & FALLOC_FL_INSERT_RANGE)) return next(fd, mode, offset, length);
    if (std::getenv("ORVEL_NO_INSERT")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    PauseAt("insert");
    const int result = next(fd, mode, offset, length);
    struct stat info {};
    if (result == 0 && ::fstat(fd, &info) == 0) g_insertedInode = info.st_ino;
    if (result == 0) PauseAt("inserted");
    return result;
}

// The first sync of the file blocks were inserted into comes after its new head is written.
__attribute__((visibility("default"))) int fdatasync(int fd) {
    using Function = int (*)(int);
    static const Function next = Next<Function>("fdatasync");
    struct stat info {};
    if (g_insertedInode != 0 && ::fstat(fd, &info) == 0 && info.st_ino == g_insertedInode) {
        g_insertedInode = 0;
        PauseAt("stamped");
    }
    return next(fd);
}

__attribute__((visibility("default"))) int linkat(int fromFolder, const char* from, int toFolder,
                                                  const char* to, int flags) {
    using Function = int (*)(int, const char*, int, const char*, int);
    static const Function next = Next<Function>("linkat");
    const int result = next(fromFolder, from, toFolder, to, flags);
    if (result == 0 && IsPendingName(to)) {
        g_linkedName = BaseName(to);
        PauseAt("link");
    }
    return result;
}

}  // extern "C"
