#include "orvel/file_lock.h"

#include <sys/file.h>

#include <cerrno>

namespace orvel {

FileLock lockFile(int fd, bool wait) {
  for (;;) {
    if (flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) == 0) return FileLock::Taken;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? FileLock::Busy : FileLock::Failed;
  }
}

void unlockFile(int fd) { flock(fd, LOCK_UN); }

}  // namespace orvel
