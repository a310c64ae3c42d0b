#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "orvel/plist.h"
#include "orvel/write_all.h"

namespace orvel {
namespace {

bool fail(std::string* error, const std::string& what, int err) {
  if (error) *error = what + ": " + std::strerror(err);
  return false;
}

// A fresh temporary beside `path`, created exclusively so that no other
// writer or planted link can be opened instead; the name is random so that
// nobody sharing the folder (such as /tmp) can take it in advance.
int createTemporary(const std::filesystem::path& path, unsigned mode, std::filesystem::path& temp) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    temp = path;
    temp.replace_filename("." + path.filename().string() + ".tmp-" + suffix);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         std::string* error, unsigned mode, std::optional<FileOwner> owner) {
  if (path.filename().empty()) return fail(error, "no file name in \"" + path.string() + "\"", EINVAL);
  std::filesystem::path temp;
  const int fd = createTemporary(path, mode, temp);
  if (fd < 0) return fail(error, "cannot create a temporary file beside " + path.string(), errno);
  // Flush the contents before the rename: otherwise a crash can leave the
  // new name pointing at an empty or partial file.
  if ((owner && ::fchown(fd, owner->uid, owner->gid) != 0) || !writeAll(fd, bytes.data(), bytes.size()) ||
      ::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(error, "cannot write " + temp.string(), err);
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail(error, "cannot write " + temp.string(), err);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail(error, "cannot replace " + path.string(), err);
  }
  // Make the rename itself durable.
  const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace orvel
