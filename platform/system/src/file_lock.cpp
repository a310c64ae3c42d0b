/*
 * Takes and drops flock locks on the caller's descriptor, exclusive or shared, and folds errno
 * into Busy or Failed; a wait cut short by a signal starts again.
 */
#include "orvel/file_lock.h"

#include <sys/file.h>

#include <cerrno>

namespace orvel {

namespace {

FileLock lockAs(int fd, int kind, bool wait) {
  for (;;) {
    if (flock(fd, wait ? kind : kind | LOCK_NB) == 0) return FileLock::Taken;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? FileLock::Busy : FileLock::Failed;
  }
}

}  // namespace

FileLock lockFile(int fd, bool wait) { return lockAs(fd, LOCK_EX, wait); }

FileLock lockFileShared(int fd, bool wait) { return lockAs(fd, LOCK_SH, wait); }

void unlockFile(int fd) { flock(fd, LOCK_UN); }

}  // namespace orvel
