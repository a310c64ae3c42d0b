// Whole writes to a descriptor: write (or send) repeated over short counts and EINTR.
#pragma once

#include <cstddef>
#include <string_view>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

// Writes all `size` bytes; false on an error, with errno saying which (ENOSPC where write wrote
// nothing without one).
bool writeAll(int fd, const void* data, std::size_t size);
inline bool writeAll(int fd, std::string_view bytes) { return writeAll(fd, bytes.data(), bytes.size()); }

// The same for a socket through send with MSG_NOSIGNAL and the given flags: a peer that has gone
// is EPIPE, never a SIGPIPE that would end the process.
bool sendAll(int socket, const void* data, std::size_t size, int flags = 0);
inline bool sendAll(int socket, std::string_view bytes, int flags = 0) {
  return sendAll(socket, bytes.data(), bytes.size(), flags);
}

}  // namespace orvel

#pragma GCC visibility pop
