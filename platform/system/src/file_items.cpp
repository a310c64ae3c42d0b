#include "orvel/file_items.h"

#include <sys/xattr.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>

#include "orvel/mutex.h"

namespace orvel {

std::optional<FileReference> referenceTo(const std::string& path, int* error) {
  auto fail = [&](int code) -> std::optional<FileReference> {
    if (error) *error = code;
    return std::nullopt;
  };
  if (path.empty()) return fail(EINVAL);
  const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return fail(errno);
  struct stat status {};
  if (stat(resolved.get(), &status) != 0) return fail(errno);
  return FileReference{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                       resolved.get()};
}

std::optional<struct stat> statOf(const FileReference& reference) {
  struct stat status {};
  if (reference.path.empty() || stat(reference.path.c_str(), &status) != 0) return std::nullopt;
  if (status.st_dev != reference.device || status.st_ino != reference.inode) return std::nullopt;
  return status;
}

std::optional<FileSpecification> specificationOf(const std::string& path) {
  const auto reference = referenceTo(path);
  if (!reference) return std::nullopt;
  const std::string& full = reference->path;
  const std::size_t slash = full.rfind('/');
  const std::string name = full == "/" ? std::string("/") : full.substr(slash + 1);
  const std::string parent = slash == 0 ? std::string("/") : full.substr(0, slash);
  struct stat parentStatus {};
  if (name.size() > kMaxSpecificationName || stat(parent.c_str(), &parentStatus) != 0) return std::nullopt;
  return FileSpecification{volumeNumberOf(static_cast<dev_t>(reference->device)),
                           static_cast<std::int32_t>(parentStatus.st_ino), name};
}

std::int16_t volumeNumberOf(dev_t device) {
  static Mutex mutex;
  static std::map<dev_t, std::int16_t> numbers;
  MutexLock lock(mutex);
  const auto found = numbers.find(device);
  if (found != numbers.end()) return found->second;
  const auto number = static_cast<std::int16_t>(-100 - static_cast<int>(numbers.size()));
  numbers.emplace(device, number);
  return number;
}

bool isLocked(const std::string& path) {
  char value = 0;
  return getxattr(path.c_str(), kLockedAttribute, &value, 1) == 1 && value == '1';
}

int setLocked(const std::string& path, bool locked) {
  if (locked) return setxattr(path.c_str(), kLockedAttribute, "1", 1, 0) == 0 ? 0 : errno;
  if (removexattr(path.c_str(), kLockedAttribute) == 0 || errno == ENODATA) return 0;
  return errno;
}

}  // namespace orvel
