// References to existing file-system items as the suite's libraries hand them out, the items'
// locked flag, and one process-wide numbering of volumes, so that every library of a process
// names the same item and volume alike.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

// An existing item: its device and inode and its full path with links resolved.
struct FileReference {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string path;
  bool operator==(const FileReference&) const = default;
};

// The reference to the item at `path`; nothing (and errno in `error`) when there is none.
std::optional<FileReference> referenceTo(const std::string& path, int* error = nullptr);
// The item's status while the very item (device and inode) is still at the referenced path.
std::optional<struct stat> statOf(const FileReference& reference);

// The older specification of an item: its volume, its parent folder's number and its name of
// at most kMaxSpecificationName bytes.
inline constexpr std::size_t kMaxSpecificationName = 63;
struct FileSpecification {
  std::int16_t volume = 0;
  std::int32_t parent = 0;
  std::string name;
  bool operator==(const FileSpecification&) const = default;
};
// Nothing when no item is there, its parent cannot be examined or its name is too long.
std::optional<FileSpecification> specificationOf(const std::string& path);

// Each device met gets a volume number for the life of the process (negative, as the old
// volume numbers were). Thread-safe.
std::int16_t volumeNumberOf(dev_t device);

// The locked flag of an item lives in this extended attribute ("1" when locked).
inline constexpr const char* kLockedAttribute = "user.orvel.locked";
bool isLocked(const std::string& path);
// Sets or clears the flag (clearing an unlocked item changes nothing); 0 or errno.
int setLocked(const std::string& path, bool locked);

// The Finder information of an item (32 bytes: type and creator in bytes 0-7, the label in byte 9)
// and its resource fork live in these extended attributes. They are read and written on the item
// itself, never through a link; where the file system refuses user attributes (tmpfs on older
// kernels), a read answers none and a write fails: no side files.
inline constexpr const char* kFinderInfoAttribute = "user.orvel.finderinfo";
inline constexpr const char* kResourceForkAttribute = "user.orvel.resourcefork";
using FinderInfo = std::array<std::uint8_t, 32>;
std::optional<FinderInfo> readFinderInfo(const std::string& path);
bool writeFinderInfo(const std::string& path, const FinderInfo& info);
// The fork's bytes; empty for an item without one, nothing when the item cannot be read.
std::optional<std::vector<std::uint8_t>> readResourceFork(const std::string& path);
// Empty bytes remove the fork.
bool writeResourceFork(const std::string& path, std::span<const std::uint8_t> bytes);

// A minimal alias: where an item was and which it was. It resolves to the item it names (device
// and inode) where that is at its path or was moved near it, else to whatever is at the path.
struct AliasRecord {
  std::string path;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // The item's birth, in nanoseconds since 1970, where the file system keeps it (else 0): an inode
  // number freed and given to a new item then names no longer the recorded one.
  std::uint64_t birth = 0;
  bool operator==(const AliasRecord&) const = default;
};
// The alias of an existing item (its canonical path); nothing when there is none.
std::optional<AliasRecord> aliasRecordOf(const std::string& path);
// The stored form (checked on read: a wrong length or marker gives nothing); a record stored
// before births were kept reads with none.
std::vector<std::uint8_t> aliasRecordBytes(const AliasRecord& record);
std::optional<AliasRecord> aliasRecordFromBytes(std::span<const std::uint8_t> bytes);
// The item's path: the recorded one, or where the item went (searched for below the recorded
// folder and the folders above it, on its device, a bounded number of items); nothing when
// neither the item nor anything at its place is found.
std::optional<std::string> resolveAlias(const AliasRecord& record);

}  // namespace orvel

#pragma GCC visibility pop
