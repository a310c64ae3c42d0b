/*
 * Reads and writes blocks at given offsets with pread and pwrite, which leave the descriptor's own
 * position alone. Interrupted calls are repeated and partial transfers go on from where they
 * stopped.
 */
#include "orvel/positioned_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orvel {

std::optional<std::size_t> readUpToAt(int fd, uint64_t offset, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    // End of file is not an error here: the caller gets the shorter count, and readAllAt turns it
    // into false.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool readAllAt(int fd, uint64_t offset, void* data, std::size_t size) {
  const auto got = readUpToAt(fd, offset, data, size);
  return got && *got == size;
}

bool writeAllAt(int fd, uint64_t offset, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write of zero bytes sets no errno, so one is supplied for callers that report it.
      if (put == 0) errno = ENOSPC;
      return false;
    }
    bytes += put;
    offset += static_cast<uint64_t>(put);
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

std::optional<uint64_t> sizeOfOpenFile(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

}  // namespace orvel
