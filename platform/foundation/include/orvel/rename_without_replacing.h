// Giving an item a new name without ever replacing what bears that name, on every file system the
// suite writes to: ext4 and tmpfs, a card's FAT or exFAT through FUSE, a network share.
#pragma once

#include <string>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

// The way an item took its name, or the last one tried.
enum class RenameRoad {
  NoReplaceFlag,  // renameat2 with RENAME_NOREPLACE: one step
  HardLink,       // a second name, then the first one dropped
  Claim,          // an exclusive create of the name, then a rename over that claim
};

struct RenameResult {
  // 0; EEXIST when an item bears the name; EOPNOTSUPP where the file system knows neither a rename
  // that never replaces nor a hard link and the caller allowed no claim; else the failing step's.
  int error = 0;
  RenameRoad road = RenameRoad::NoReplaceFlag;
  // The claim road only: right after the rename the name held something else than the item (the
  // error is then EEXIST: another program's rename replaced the item in turn), or the claim lived
  // on elsewhere; another program was renaming under the name at that moment. A rename of another
  // program's that replaced the claim in the moment between its check and the rename over it
  // cannot be told afterwards on these file systems: what it put there is lost.
  bool raced = false;
  explicit operator bool() const { return error == 0; }
};

// Where the file system knows neither call: the name is claimed by an exclusive create (a file, or
// a folder for a folder), which never replaces anything, and the item is renamed over its own claim
// once that claim is checked to be still there. A kill between the two leaves the empty claim under
// the name: a caller asks for this only where its sweep removes such claims, or where an empty file
// under the name, beside the item under its own, does no harm.
struct ClaimRoad {
  // The name the item takes in its own folder before the claim (a plain rename: the caller owns
  // that name), by which the caller's sweep tells a claim that a kill left; empty: it keeps its
  // name. Once the claim road is taken, the item bears this name unless it took the new one (or,
  // raced, was replaced in turn).
  std::string claimingName;
};

// Renames `from` in `fromFolder` to `to` in `toFolder` (descriptors of open folders, or AT_FDCWD)
// unless an item, even a dangling link, bears `to`; the folders' entries are not synced.
RenameResult renameWithoutReplacing(int fromFolder, const std::string& from, int toFolder,
                                    const std::string& to, const ClaimRoad* claim = nullptr);

}  // namespace orvel

#pragma GCC visibility pop
