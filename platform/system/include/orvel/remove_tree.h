// Removing an item with everything below it, through held folder descriptors only.
#pragma once

#include <string_view>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

struct RemoveTreeOptions {
  // Folders on another mount than the folder given (the item itself when it is a mount's root)
  // are left whole, and so are the folders on their way; the result is then EXDEV.
  bool stayOnMount = false;
  // A folder that lacks any of its owner's read, write and search rights is given them before it
  // is emptied (one that cannot even be opened stays as it is).
  bool openUpFolders = false;
  // After a failure the rest is still removed where it can be; the result is the first failure all
  // the same. Otherwise the walk stops at it.
  bool keepGoing = false;
};

// Folders below the item deeper than this are not entered (ELOOP).
inline constexpr int kMaxRemoveDepth = 512;

// Removes the entry `name` of the open folder `folder` (a folder with everything in it). Every
// decision is made on an object held open: a folder is opened below the one held before it and
// never through a link (a link is removed itself, whatever it points at), and no path is
// resolved again. An entry that another process removes meanwhile counts as removed.
// 0, or the errno of the first failure: EINVAL for a name that is not one entry's name (empty,
// "." or "..", with a slash, longer than NAME_MAX), ENOENT when there is no such entry.
int removeTreeAt(int folder, std::string_view name, const RemoveTreeOptions& options = {});

}  // namespace orvel

#pragma GCC visibility pop
