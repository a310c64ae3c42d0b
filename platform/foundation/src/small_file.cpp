/*
 * Opens and reads regular files whose size must stay within the caller's limit. The size is
 * checked once on the opened descriptor, so it concerns the very file that will be read, and again
 * as bytes arrive, since it may have changed. Failures come back as an empty descriptor or
 * optional, with a text naming the path if the caller passed an error string.
 */
#include "orvel/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvel {
namespace {

std::nullopt_t fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return std::nullopt;
}

}  // namespace

UniqueFd openSmallFile(const std::filesystem::path& path, std::uintmax_t max_bytes, std::string* error) {
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) {
    fail(error, "cannot open " + path.string() + ": " + std::strerror(errno));
    return fd;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    fail(error, path.string() + " is not a regular file");
    return {};
  }
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
    fail(error, path.string() + " is too large (" + std::to_string(st.st_size) + " bytes)");
    return {};
  }
  return fd;
}

std::optional<std::string> readSmallFile(const std::filesystem::path& path, std::uintmax_t max_bytes,
                                         std::string* error) {
  const UniqueFd fd = openSmallFile(path, max_bytes, error);
  if (!fd) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0)
    return fail(error, "cannot read " + path.string() + ": " + std::strerror(errno));
  // Read to the end, not to the size: the kernel's files (/proc) report none, and a file may grow.
  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  char chunk[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    // A signal interrupted the read before any data came, so it is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(error, "cannot read " + path.string() + ": " + std::strerror(errno));
    if (n == 0) return bytes;
    // Checked before the append, so the result never outgrows the limit; a file of exactly
    // max_bytes bytes still passes.
    if (bytes.size() + static_cast<size_t>(n) > max_bytes)
      return fail(error, path.string() + " is too large (over " + std::to_string(max_bytes) + " bytes)");
    bytes.append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace orvel
