// The suite's lock files: flock(2) on an open descriptor, which the kernel lets go when its
// holder dies, so a crashed process never leaves a camera or a session locked.
#pragma once

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

enum class FileLock { Taken, Busy, Failed };

// Takes the exclusive lock on `fd`, retrying when a signal interrupts. With `wait`, blocks until
// the holder lets go; without, a lock another holder has is Busy.
FileLock lockFile(int fd, bool wait);
// Takes the shared lock on `fd` (many holders at once, none while an exclusive one is held).
FileLock lockFileShared(int fd, bool wait);
// Lets the lock on `fd` go (closing the descriptor does too).
void unlockFile(int fd);

}  // namespace orvel

#pragma GCC visibility pop
