/*
 * Identifies files by device and inode, keeps their lock mark, Finder info and resource fork in
 * extended attributes, and makes alias records that find an item again after it moved. referenceTo
 * resolves a path and is the base of both specificationOf and aliasRecordOf. An alias record goes
 * to bytes and back through aliasRecordBytes and aliasRecordFromBytes, which must agree on the
 * layout. resolveAlias compares the recorded identity with what is on disk and searches nearby
 * folders when the recorded place does not match.
 */
#include "orvel/file_items.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "orvel/mutex.h"

namespace orvel {

// The path kept is absolute and free of links, so the item must exist. `error` is written on
// failure only.
std::optional<FileReference> referenceTo(const std::string& path, int* error) {
  auto fail = [&](int code) -> std::optional<FileReference> {
    if (error) *error = code;
    return std::nullopt;
  };
  if (path.empty()) return fail(EINVAL);
  // realpath allocates its result with malloc, hence the release by free.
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
  // Another file now at the same path does not count as the referenced one.
  if (status.st_dev != reference.device || status.st_ino != reference.inode) return std::nullopt;
  return status;
}

std::optional<FileSpecification> specificationOf(const std::string& path) {
  const auto reference = referenceTo(path);
  if (!reference) return std::nullopt;
  const std::string& full = reference->path;
  const std::size_t slash = full.rfind('/');
  // "/a/b.txt" splits into "b.txt" and "/a", "/b" into "b" and "/". The root has no name after its
  // slash, so it is named "/" and is its own parent.
  const std::string name = full == "/" ? std::string("/") : full.substr(slash + 1);
  const std::string parent = slash == 0 ? std::string("/") : full.substr(0, slash);
  struct stat parentStatus {};
  if (name.size() > kMaxSpecificationName || stat(parent.c_str(), &parentStatus) != 0) return std::nullopt;
  return FileSpecification{volumeNumberOf(static_cast<dev_t>(reference->device)),
                           static_cast<std::int32_t>(parentStatus.st_ino), name};
}

// Numbers are handed out in the order devices are first asked for, -100, then -101, and hold for
// this process only; they must not be stored.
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
  // A value longer than one byte does not fit the buffer, so the call fails and the item counts as
  // not locked.
  return getxattr(path.c_str(), kLockedAttribute, &value, 1) == 1 && value == '1';
}

int setLocked(const std::string& path, bool locked) {
  if (locked) return setxattr(path.c_str(), kLockedAttribute, "1", 1, 0) == 0 ? 0 : errno;
  // Unlocking an item that has no mark is a success.
  if (removexattr(path.c_str(), kLockedAttribute) == 0 || errno == ENODATA) return 0;
  return errno;
}

std::optional<FinderInfo> readFinderInfo(const std::string& path) {
  FinderInfo info{};
  // The l forms here and below act on a link itself. An attribute of another size is refused, so
  // the array is never partly filled.
  if (lgetxattr(path.c_str(), kFinderInfoAttribute, info.data(), info.size()) !=
      static_cast<ssize_t>(info.size()))
    return std::nullopt;
  return info;
}

bool writeFinderInfo(const std::string& path, const FinderInfo& info) {
  return lsetxattr(path.c_str(), kFinderInfoAttribute, info.data(), info.size(), 0) == 0;
}

// An item without the attribute gives an empty fork; nothing means that it could not be read.
std::optional<std::vector<std::uint8_t>> readResourceFork(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return std::nullopt;
  // The size may change between the two calls; ERANGE asks again.
  for (int attempt = 0; attempt < 4; ++attempt) {
    // Size 0 asks for the length alone.
    const ssize_t size = lgetxattr(path.c_str(), kResourceForkAttribute, nullptr, 0);
    if (size < 0) {
      if (errno == ENODATA) return std::vector<std::uint8_t>{};
      return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    const ssize_t got = lgetxattr(path.c_str(), kResourceForkAttribute, bytes.data(), bytes.size());
    if (got >= 0) {
      // The fork may have shrunk since its size was asked.
      bytes.resize(static_cast<std::size_t>(got));
      return bytes;
    }
    if (errno != ERANGE) return std::nullopt;
  }
  return std::nullopt;
}

bool writeResourceFork(const std::string& path, std::span<const std::uint8_t> bytes) {
  // An empty fork is stored as no attribute, which readResourceFork gives back as empty.
  if (bytes.empty()) return lremovexattr(path.c_str(), kResourceForkAttribute) == 0 || errno == ENODATA;
  return lsetxattr(path.c_str(), kResourceForkAttribute, bytes.data(), bytes.size(), 0) == 0;
}

namespace {

constexpr char kAliasMarker[4] = {'O', 'v', 'A', '2'};
// The form before births were kept: no birth after the inode.
constexpr char kAliasMarkerWithoutBirth[4] = {'O', 'v', 'A', '1'};

// Which item is at a path (a link itself, not followed), as an alias record names items.
struct AliasIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // Nanoseconds since the epoch; 0 when unknown.
  std::uint64_t birth = 0;
  bool folder = false;
};

std::optional<AliasIdentity> aliasIdentityAt(const std::string& path) {
  struct statx status {};
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &status) != 0)
    return std::nullopt;
  AliasIdentity identity;
  // Puts the two halves together as a dev_t, so that it compares with the st_dev that referenceTo
  // keeps.
  identity.device = makedev(status.stx_dev_major, status.stx_dev_minor);
  identity.inode = status.stx_ino;
  // Not every file system keeps births, so the mask tells whether the field was filled. 2 s and 5
  // ns become 2000000005.
  if ((status.stx_mask & STATX_BTIME) && status.stx_btime.tv_sec >= 0)
    identity.birth =
        static_cast<std::uint64_t>(status.stx_btime.tv_sec) * 1'000'000'000u + status.stx_btime.tv_nsec;
  identity.folder = S_ISDIR(status.stx_mode);
  return identity;
}

void putNumber(std::vector<std::uint8_t>& out, std::uint64_t value) {
  // Highest byte first: 0x0102 becomes six zero bytes, then 01, 02.
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Reads the first 8 bytes and checks no length; callers make sure that they are there.
std::uint64_t takeNumber(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value = value << 8 | bytes[i];
  return value;
}

}  // namespace

std::optional<AliasRecord> aliasRecordOf(const std::string& path) {
  const auto reference = referenceTo(path);
  if (!reference) return std::nullopt;
  AliasRecord record{reference->path, reference->device, reference->inode};
  // A second look-up, as stat gives no birth. It is used only if it saw the same item, since the
  // path may have been replaced in between.
  const auto identity = aliasIdentityAt(reference->path);
  if (identity && identity->device == record.device && identity->inode == record.inode)
    record.birth = identity->birth;
  return record;
}

// Marker, device, inode, birth, path length (all numbers big-endian, 8 bytes), then the path.
std::vector<std::uint8_t> aliasRecordBytes(const AliasRecord& record) {
  std::vector<std::uint8_t> out(std::begin(kAliasMarker), std::end(kAliasMarker));
  putNumber(out, record.device);
  putNumber(out, record.inode);
  putNumber(out, record.birth);
  putNumber(out, record.path.size());
  out.insert(out.end(), record.path.begin(), record.path.end());
  return out;
}

std::optional<AliasRecord> aliasRecordFromBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < sizeof kAliasMarker) return std::nullopt;
  const bool withBirth = std::memcmp(bytes.data(), kAliasMarker, sizeof kAliasMarker) == 0;
  if (!withBirth && std::memcmp(bytes.data(), kAliasMarkerWithoutBirth, sizeof kAliasMarker) != 0)
    return std::nullopt;
  // With a birth the head is 4 + 32 = 36 bytes, without one 4 + 24 = 28. The path length is its
  // last number, at 28 or 20.
  const std::size_t head = sizeof kAliasMarker + (withBirth ? 4 : 3) * 8;
  if (bytes.size() < head) return std::nullopt;
  const std::uint64_t length = takeNumber(bytes.subspan(head - 8));
  // The path must fill the rest exactly. Subtracting from the checked size avoids the overflow
  // that adding a huge length to `head` could cause.
  if (length == 0 || length != bytes.size() - head) return std::nullopt;
  AliasRecord record;
  record.device = takeNumber(bytes.subspan(4));
  record.inode = takeNumber(bytes.subspan(12));
  if (withBirth) record.birth = takeNumber(bytes.subspan(20));
  record.path.assign(reinterpret_cast<const char*>(bytes.data() + head), static_cast<std::size_t>(length));
  // System calls would stop at the NUL and see a different path.
  if (record.path.find('\0') != std::string::npos) return std::nullopt;
  return record;
}

namespace {

// Items looked at in search of one that left its place, so that resolving the alias of an item
// that is gone for good stays short.
constexpr std::size_t kAliasSearchLimit = 4096;

// An inode number can be reused after a deletion; the birth tells the new item from the old. A
// record without a birth is matched by device and inode alone.
bool isAliasTarget(const AliasIdentity& identity, const AliasRecord& record) {
  return identity.device == record.device && identity.inode == record.inode &&
         (record.birth == 0 || identity.birth == record.birth);
}

// The recorded item below `folder` (the tree at `searched` left out), on its own device only and
// never through a link; `left` counts down the items looked at.
std::optional<std::string> aliasTargetBelow(const std::filesystem::path& folder,
                                            const std::filesystem::path& searched, const AliasRecord& record,
                                            std::size_t& left) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::recursive_directory_iterator entry(folder, fs::directory_options::skip_permission_denied, error);
  for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    if (left == 0) return std::nullopt;
    // Counted before the tests, so skipped and unreadable entries use up the limit too.
    --left;
    if (entry->path() == searched) {
      entry.disable_recursion_pending();
      continue;
    }
    const auto identity = aliasIdentityAt(entry->path().string());
    if (!identity) continue;
    if (isAliasTarget(*identity, record)) return entry->path().string();
    // A folder on another device is a mount point; the item cannot be below it under its recorded
    // device.
    if (identity->folder && identity->device != record.device) entry.disable_recursion_pending();
  }
  return std::nullopt;
}

// An item that left its recorded place is looked for near it: below its folder, then below each
// folder above, up to its device's top.
std::optional<std::string> findAliasTarget(const AliasRecord& record) {
  // One allowance for the whole climb, not one for each folder.
  std::size_t left = kAliasSearchLimit;
  std::filesystem::path searched;
  // For /a/b/c/f this looks below /a/b/c, then below /a/b without c, then below /a without b. A
  // folder that no longer exists is passed over and the climb goes on.
  for (std::filesystem::path folder = std::filesystem::path(record.path).parent_path();;
       folder = folder.parent_path()) {
    if (const auto identity = aliasIdentityAt(folder.string())) {
      if (!identity->folder || identity->device != record.device) break;
      if (auto found = aliasTargetBelow(folder, searched, record, left)) return found;
      if (left == 0) break;
      searched = folder;
    }
    // The root is its own parent, and so is the empty path a relative one ends in; without this
    // test the loop would not end.
    if (folder == folder.parent_path()) break;
  }
  return std::nullopt;
}

}  // namespace

// By the item first, as the record names it by its device and inode: after a move it is found
// where it went, and an item put at its place in its stead is not taken for it. The place alone
// counts when the item is nowhere near, or the record names no item.
std::optional<std::string> resolveAlias(const AliasRecord& record) {
  if (record.path.empty()) return std::nullopt;
  struct stat status {};
  // stat follows links, so a dangling link leaves the place free, while the identity below is that
  // of the link itself.
  const bool placeTaken = stat(record.path.c_str(), &status) == 0;
  // Device and inode both 0 mean that the record names no item.
  const bool identified = record.device != 0 || record.inode != 0;
  const auto atPlace = placeTaken ? aliasIdentityAt(record.path) : std::nullopt;
  if (placeTaken && (!identified || (atPlace && isAliasTarget(*atPlace, record)))) return record.path;
  if (identified) {
    if (auto found = findAliasTarget(record)) return found;
  }
  if (placeTaken) return record.path;
  return std::nullopt;
}

}  // namespace orvel
