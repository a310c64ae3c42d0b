/*
 * Copies a byte range between two descriptors at given offsets, by copy_file_range where the
 * kernel can do it and through a buffer of 1 MiB otherwise. Both ways loop over short copies,
 * retry after a signal, and report failure as false with the reason in errno. Bytes copied before
 * a failure stay in the target.
 */
#include "orvel/file_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "orvel/positioned_io.h"

namespace orvel {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;

bool copyThroughBuffer(int source, std::uint64_t sourceOffset, int target, std::uint64_t targetOffset,
                       std::uint64_t length) {
  const auto buffer = std::make_unique<char[]>(kBufferSize);
  while (length > 0) {
    const std::size_t want = length < kBufferSize ? static_cast<std::size_t>(length) : kBufferSize;
    const ssize_t got = pread(source, buffer.get(), want, static_cast<off_t>(sourceOffset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    // The source ended before `length` bytes; pread sets no errno for that, so one is chosen here.
    if (got == 0) {
      errno = ENODATA;
      return false;
    }
    if (!writeAllAt(target, targetOffset, buffer.get(), static_cast<std::size_t>(got))) return false;
    // Advances by what was read, which may be less than `want`.
    sourceOffset += static_cast<std::uint64_t>(got);
    targetOffset += static_cast<std::uint64_t>(got);
    length -= static_cast<std::uint64_t>(got);
  }
  return true;
}

}  // namespace

bool copyFileRange(int source, std::uint64_t sourceOffset, int target, std::uint64_t targetOffset,
                   std::uint64_t length) {
  auto in = static_cast<off_t>(sourceOffset);
  auto out = static_cast<off_t>(targetOffset);
  while (length > 0) {
    // The call moves `in` and `out` itself and, being given offsets, leaves the descriptors' own
    // positions alone.
    const ssize_t copied = copy_file_range(source, &in, target, &out, static_cast<std::size_t>(length), 0);
    if (copied < 0 && errno == EINTR) continue;
    if (copied < 0) {
      // Not between these two files (other file systems, special files): the same through a buffer.
      if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF) {
        // Goes on from where the kernel stopped: after 3 of 10 bytes, the buffer copies the
        // remaining 7.
        return copyThroughBuffer(source, static_cast<std::uint64_t>(in), target,
                                 static_cast<std::uint64_t>(out), length);
      }
      return false;
    }
    if (copied == 0) {
      errno = ENODATA;
      return false;
    }
    length -= static_cast<std::uint64_t>(copied);
  }
  return true;
}

}  // namespace orvel
