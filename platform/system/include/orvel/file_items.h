// References to existing file-system items as the suite's libraries hand them out, the items'
// locked flag, and one process-wide numbering of volumes, so that every library of a process
// names the same item and volume alike.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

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

}  // namespace orvel

#pragma GCC visibility pop
