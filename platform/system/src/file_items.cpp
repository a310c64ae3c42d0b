#include "orvel/file_items.h"

#include <sys/xattr.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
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

std::optional<FinderInfo> readFinderInfo(const std::string& path) {
  FinderInfo info{};
  if (lgetxattr(path.c_str(), kFinderInfoAttribute, info.data(), info.size()) !=
      static_cast<ssize_t>(info.size()))
    return std::nullopt;
  return info;
}

bool writeFinderInfo(const std::string& path, const FinderInfo& info) {
  return lsetxattr(path.c_str(), kFinderInfoAttribute, info.data(), info.size(), 0) == 0;
}

std::optional<std::vector<std::uint8_t>> readResourceFork(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return std::nullopt;
  // The size may change between the two calls; ERANGE asks again.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = lgetxattr(path.c_str(), kResourceForkAttribute, nullptr, 0);
    if (size < 0) {
      if (errno == ENODATA) return std::vector<std::uint8_t>{};
      return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    const ssize_t got = lgetxattr(path.c_str(), kResourceForkAttribute, bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<std::size_t>(got));
      return bytes;
    }
    if (errno != ERANGE) return std::nullopt;
  }
  return std::nullopt;
}

bool writeResourceFork(const std::string& path, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return lremovexattr(path.c_str(), kResourceForkAttribute) == 0 || errno == ENODATA;
  return lsetxattr(path.c_str(), kResourceForkAttribute, bytes.data(), bytes.size(), 0) == 0;
}

namespace {

constexpr char kAliasMarker[4] = {'O', 'v', 'A', '1'};

void putNumber(std::vector<std::uint8_t>& out, std::uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint64_t takeNumber(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value = value << 8 | bytes[i];
  return value;
}

}  // namespace

std::optional<AliasRecord> aliasRecordOf(const std::string& path) {
  const auto reference = referenceTo(path);
  if (!reference) return std::nullopt;
  return AliasRecord{reference->path, reference->device, reference->inode};
}

// Marker, device, inode, path length (all numbers big-endian, 8 bytes), then the path.
std::vector<std::uint8_t> aliasRecordBytes(const AliasRecord& record) {
  std::vector<std::uint8_t> out(std::begin(kAliasMarker), std::end(kAliasMarker));
  putNumber(out, record.device);
  putNumber(out, record.inode);
  putNumber(out, record.path.size());
  out.insert(out.end(), record.path.begin(), record.path.end());
  return out;
}

std::optional<AliasRecord> aliasRecordFromBytes(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kHead = sizeof kAliasMarker + 3 * 8;
  if (bytes.size() < kHead || std::memcmp(bytes.data(), kAliasMarker, sizeof kAliasMarker) != 0)
    return std::nullopt;
  const std::uint64_t length = takeNumber(bytes.subspan(20));
  if (length == 0 || length != bytes.size() - kHead) return std::nullopt;
  AliasRecord record;
  record.device = takeNumber(bytes.subspan(4));
  record.inode = takeNumber(bytes.subspan(12));
  record.path.assign(reinterpret_cast<const char*>(bytes.data() + kHead), static_cast<std::size_t>(length));
  if (record.path.find('\0') != std::string::npos) return std::nullopt;
  return record;
}

std::optional<std::string> resolveAlias(const AliasRecord& record) {
  struct stat status {};
  if (record.path.empty() || stat(record.path.c_str(), &status) != 0) return std::nullopt;
  return record.path;
}

}  // namespace orvel
