/*
 * Reads a file through one descriptor, on which type and size are checked first, so a path
 * replaced meanwhile cannot slip past the checks. The size seen then fixes how much is read; bytes
 * appended later are left out.
 */
#include "file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvel::detail {

std::optional<Data> read_regular_file(const std::filesystem::path& path, std::uintmax_t max_size,
                                      std::string& error) {
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = "cannot open " + path.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = path.string() + " is not a regular file";
    return std::nullopt;
  }
  if (static_cast<std::uintmax_t>(st.st_size) > max_size) {
    ::close(fd);
    error = path.string() + " is too large (" + std::to_string(st.st_size) + " bytes)";
    return std::nullopt;
  }
  Data bytes(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    // A signal interrupted the call before any data came, so it is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read " + path.string() + ": " + std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;  // the file shrank meanwhile
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  // Drops the zero-filled rest when the file ended early.
  bytes.resize(got);
  return bytes;
}

}  // namespace orvel::detail
