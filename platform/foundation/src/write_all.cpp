/*
 * Hands a whole buffer to a descriptor or socket by repeating the system call on whatever is left,
 * until nothing remains or a call fails; errno then holds the reason.
 */
#include "orvel/write_all.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace orvel {
namespace {

template <typename Put>
bool putAll(const void* data, std::size_t size, Put put) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = put(bytes, size);
    // Interrupted before any byte moved, so the same bytes are offered again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A call that returns zero sets no errno; without this the caller would read a stale one.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool writeAll(int fd, const void* data, std::size_t size) {
  return putAll(data, size, [fd](const char* bytes, std::size_t left) { return ::write(fd, bytes, left); });
}

bool sendAll(int socket, const void* data, std::size_t size, int flags) {
  return putAll(data, size, [socket, flags](const char* bytes, std::size_t left) {
    // With this flag a closed peer gives EPIPE instead of a SIGPIPE, which by default ends the
    // process.
    return ::send(socket, bytes, left, flags | MSG_NOSIGNAL);
  });
}

}  // namespace orvel
