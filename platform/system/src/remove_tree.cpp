#include "orvel/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvel/unique_fd.h"

namespace orvel {
namespace {

constexpr int kRemovalFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// An entry that keeps turning from a folder into something else and back is given up after this.
constexpr int kRemovalAttempts = 3;

struct RemovalFolder {
  std::uint64_t mount = 0;
  bool mountRoot = false;
  mode_t mode = 0;
};

std::optional<RemovalFolder> describeRemovalFolder(int folder) {
  struct statx status {};
  if (statx(folder, "", AT_EMPTY_PATH, STATX_MODE | STATX_MNT_ID, &status) != 0) return std::nullopt;
  RemovalFolder held;
  // Without mount ids (kernels before 5.8) the device stands in; a mount's root shows all the same.
  held.mount = (status.stx_mask & STATX_MNT_ID)
                   ? status.stx_mnt_id
                   : (std::uint64_t{status.stx_dev_major} << 32) | status.stx_dev_minor;
  held.mountRoot =
      (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (status.stx_attributes & STATX_ATTR_MOUNT_ROOT);
  held.mode = status.stx_mode;
  return held;
}

struct RemovalEntry {
  std::string name;
  bool folderLikely;  // as the listing says, a hint only
};

class TreeRemoval {
 public:
  TreeRemoval(const RemoveTreeOptions& options, std::uint64_t mount) : options_(options), mount_(mount) {}

  // The entry goes whole: a non-folder (a link included) is unlinked, a folder opened below
  // `parent`, emptied and removed.
  int entry(int parent, const char* name, int depth, bool folderLikely) {
    for (int attempt = 1;; ++attempt) {
      if (!folderLikely) {
        if (unlinkat(parent, name, 0) == 0) return 0;
        if (errno != EISDIR && errno != EPERM) return errno;
      }
      const int unlinkError = folderLikely ? 0 : errno;
      const UniqueFd folder(openat(parent, name, kRemovalFolderFlags));
      if (folder) return emptyAndRemove(parent, name, folder.get(), depth);
      if (errno != ENOTDIR && errno != ELOOP) return errno;
      // No folder after all: a refusal to unlink it stands, else it changed meanwhile.
      if (unlinkError == EPERM || attempt == kRemovalAttempts) return unlinkError != 0 ? unlinkError : errno;
      folderLikely = false;
    }
  }

 private:
  int emptyAndRemove(int parent, const char* name, int folder, int depth) {
    const auto held = describeRemovalFolder(folder);
    if (!held) return errno;
    if (options_.stayOnMount && (held->mount != mount_ || held->mountRoot)) return EXDEV;
    if (options_.openUpFolders && (held->mode & S_IRWXU) != S_IRWXU)
      (void)fchmod(folder, (held->mode & 07777) | S_IRWXU);  // a refusal shows in what follows
    const int inside = contents(folder, depth + 1);
    if (inside != 0 && !options_.keepGoing) return inside;
    if (unlinkat(parent, name, AT_REMOVEDIR) != 0 && inside == 0) return errno;
    return inside;
  }

  int contents(int folder, int depth) {
    if (depth > kMaxRemoveDepth) return ELOOP;
    std::vector<RemovalEntry> entries;
    if (const int error = list(folder, entries)) return error;
    int first = 0;
    for (const RemovalEntry& found : entries) {
      const int error = entry(folder, found.name.c_str(), depth, found.folderLikely);
      if (error == 0 || error == ENOENT) continue;  // gone meanwhile counts as removed
      if (!options_.keepGoing) return error;
      if (first == 0) first = error;
    }
    return first;
  }

  static int list(int folder, std::vector<RemovalEntry>& entries) {
    const int copy = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return errno;
    DIR* listing = fdopendir(copy);
    if (!listing) {
      const int error = errno;
      close(copy);
      return error;
    }
    errno = 0;
    while (const dirent* found = readdir(listing)) {
      const std::string_view name = found->d_name;
      if (name != "." && name != "..") entries.push_back({std::string(name), found->d_type == DT_DIR});
    }
    const int error = errno;
    closedir(listing);
    return error;
  }

  const RemoveTreeOptions& options_;
  const std::uint64_t mount_;
};

}  // namespace

int removeTreeAt(int folder, std::string_view name, const RemoveTreeOptions& options) {
  if (name.empty() || name == "." || name == ".." || name.size() > NAME_MAX ||
      name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    return EINVAL;
  }
  const auto parent = describeRemovalFolder(folder);
  if (!parent) return errno;
  TreeRemoval removal(options, parent->mount);
  return removal.entry(folder, std::string(name).c_str(), 0, false);
}

}  // namespace orvel
