#include "orvel/rename_without_replacing.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "orvel/unique_fd.h"

namespace orvel {
namespace {

bool sameItem(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What a file system answers that has no rename flags: FUSE (FAT, exFAT), network shares, older kernels.
bool knowsNoRenameFlags(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// What it answers that has no hard links either (FUSE's FAT and exFAT: EPERM), or for a folder.
bool knowsNoHardLinks(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS; }

RenameResult renameOverClaim(int fromFolder, std::string from, int toFolder, const std::string& to,
                             const ClaimRoad& road) {
  RenameResult result{0, RenameRoad::Claim, false};
  if (!road.claimingName.empty() && road.claimingName != from) {
    if (::renameat(fromFolder, from.c_str(), fromFolder, road.claimingName.c_str()) != 0) {
      result.error = errno;
      result.road = RenameRoad::HardLink;  // the item kept its name
      return result;
    }
    from = road.claimingName;
    // The name the sweep goes by is on the disk before the claim it accounts for.
    ::fsync(fromFolder);
  }
  // Everything that can be done before the claim is: between the claim and the rename over it
  // stand only the two looks that check it, the narrowest window these file systems allow.
  struct stat item {};
  if (::fstatat(fromFolder, from.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0) {
    result.error = errno;
    return result;
  }
  const bool folder = S_ISDIR(item.st_mode);
  // A folder replaces only an empty folder, and a file only a file: the claim is of the same kind.
  const UniqueFd claim =
      folder ? UniqueFd(::mkdirat(toFolder, to.c_str(), 0700) == 0
                            ? ::openat(toFolder, to.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                            : -1)
             : UniqueFd(::openat(toFolder, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                 0600));
  if (!claim) {
    result.error = errno;
    return result;
  }
  struct stat claimed {};
  struct stat named {};
  // The rename replaces whatever bears the name: only while that is the claim.
  if (::fstat(claim.get(), &claimed) != 0 ||
      ::fstatat(toFolder, to.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameItem(claimed, named)) {
    result.error = EEXIST;
    return result;
  }
  if (::renameat(fromFolder, from.c_str(), toFolder, to.c_str()) != 0) {
    result.error = errno;
    if (::fstatat(toFolder, to.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameItem(claimed, named))
      ::unlinkat(toFolder, to.c_str(), folder ? AT_REMOVEDIR : 0);
    return result;
  }
  // The rename replaced the claim if the name now holds the item and the claim has no name left;
  // a claim moved elsewhere, or an item replaced in turn, means another program was renaming too.
  // An item replaced in turn did not keep the name: the caller hears EEXIST. (The link count of a
  // folder replaced so tells nothing through FUSE: a folder's claim is judged by the name alone.)
  struct stat after {};
  const bool holdsItem =
      ::fstatat(toFolder, to.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameItem(named, item);
  result.raced = !holdsItem || (!folder && (::fstat(claim.get(), &after) != 0 || after.st_nlink != 0));
  if (!holdsItem) result.error = EEXIST;
  return result;
}

}  // namespace

RenameResult renameWithoutReplacing(int fromFolder, const std::string& from, int toFolder,
                                    const std::string& to, const ClaimRoad* claim) {
  // One step that looks and names, with no gap between.
  if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (!knowsNoRenameFlags(errno)) return {errno, RenameRoad::NoReplaceFlag, false};
  // A hard link never replaces either; the item has both names for a moment, never none.
  if (::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0) == 0) {
    ::unlinkat(fromFolder, from.c_str(), 0);
    return {0, RenameRoad::HardLink, false};
  }
  if (!knowsNoHardLinks(errno)) return {errno, RenameRoad::HardLink, false};
  if (claim == nullptr) return {EOPNOTSUPP, RenameRoad::HardLink, false};
  return renameOverClaim(fromFolder, from, toFolder, to, *claim);
}

}  // namespace orvel
