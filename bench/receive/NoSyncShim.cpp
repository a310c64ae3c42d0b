// Preloaded into the storage server for the benchmark's row that leaves the
// disk out: every fsync and fdatasync returns at once, unsynced. The road then
// does all its other work (system calls, copies, threads) and none of its
// waits for the disk, so it can be set beside gphoto2 timed to its exit. Never
// for anything but that row: nothing it writes would survive a power cut.
#include <cerrno>

extern "C" int fsync(int fd) {
    if (fd < 0) {
        errno = EBADF;
        return -1;
    }
    return 0;
}

extern "C" int fdatasync(int fd) { return fsync(fd); }
