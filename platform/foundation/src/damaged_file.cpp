#include "orvel/damaged_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "orvel/plist.h"
#include "orvel/rename_without_replacing.h"
#include "orvel/small_file.h"

namespace orvel {
namespace {

// The size cap of readPlistFile: far above any state file the suite keeps.
constexpr std::uintmax_t max_state_file_size = 64 << 20;

// Enough tries for any number of damaged copies kept within one second.
constexpr int max_attempts = 100;

}  // namespace

std::filesystem::path damagedFileName(const std::filesystem::path& file, std::time_t when, int attempt) {
  std::tm utc{};
  ::gmtime_r(&when, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  std::string name = file.filename().string() + ".damaged-" + stamp;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return file.parent_path() / name;
}

std::optional<std::filesystem::path> keepDamagedFile(const std::filesystem::path& file,
                                                     const struct stat* expected, std::string* error) {
  const auto fail = [&](const std::string& why) -> std::optional<std::filesystem::path> {
    if (error) *error = "cannot move " + file.string() + " aside: " + why;
    return std::nullopt;
  };
  // The status of what the path leads to, as a reader sees it; a link there is moved as it is.
  struct stat now {};
  if (::stat(file.c_str(), &now) != 0 && ::lstat(file.c_str(), &now) != 0) return fail(std::strerror(errno));
  if (expected && (now.st_dev != expected->st_dev || now.st_ino != expected->st_ino))
    return fail("another file is there now");
  const std::time_t when = std::time(nullptr);
  for (int attempt = 1; attempt <= max_attempts; ++attempt) {
    const auto target = damagedFileName(file, when, attempt);
    // No claim of the name where the file system knows neither call: nothing sweeps one a kill left.
    const int result = renameWithoutReplacing(AT_FDCWD, file, AT_FDCWD, target).error;
    if (result == 0) return target;
    if (result != EEXIST) return fail(std::strerror(result));
  }
  return fail("too many damaged copies of it are kept already");
}

StateFileRead readStateFile(const std::filesystem::path& file, Value::Kind kind) {
  StateFileRead read;
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0 && errno == ENOENT) return read;
  std::string reason;
  // The file is read through one descriptor, so the file moved aside is the one found damaged.
  if (const UniqueFd fd = openSmallFile(file, max_state_file_size, &reason)) {
    ::fstat(fd.get(), &status);
    std::string bytes;
    char chunk[16384];
    for (;;) {
      const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        reason = "cannot read " + file.string() + ": " + std::strerror(errno);
        break;
      }
      if (n == 0) {
        auto parsed = readPlist(bytes);
        if (!parsed)
          reason = file.string() + ": " + parsed.error;
        else if (parsed.value->kind() != kind)
          reason = file.string() + ": not a property list of the kind kept there";
        else
          read.value = std::move(parsed.value);
        break;
      }
      if (bytes.size() + static_cast<std::size_t>(n) > max_state_file_size) {
        reason = file.string() + " is too large";
        break;
      }
      bytes.append(chunk, static_cast<std::size_t>(n));
    }
  } else if (::stat(file.c_str(), &status) != 0) {
    ::lstat(file.c_str(), &status);
  }
  if (read.value) return read;
  DamagedFile damaged{file, {}, reason};
  std::string error;
  if (auto kept = keepDamagedFile(file, &status, &error))
    damaged.keptAs = std::move(*kept);
  else
    damaged.reason += "; " + error;
  read.damaged = std::move(damaged);
  return read;
}

}  // namespace orvel
