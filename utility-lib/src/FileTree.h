// Walking, removing and copying file trees through descriptors: links are listed, never entered
// or followed, and a removal never leaves the file system (nor the mount) it starts on.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

namespace borrin {

// The deepest folder a walk, removal or copy goes into (each level holds one descriptor).
inline constexpr int kMaxTreeDepth = 512;

// Calls `visit` for every entry below `root`, in name order, each folder before its contents, with
// the path relative to the root and the entry's own status (a link's, not its target's). `visit`
// returns false to end the walk. False when the root is no folder or a folder could not be read.
bool WalkTree(const std::string& root, const std::function<bool(const std::string&, const struct stat&)>& visit);

// The names in the folder at `path` (never a link), sorted; false when it cannot be read.
bool ListFolder(const std::string& path, std::vector<std::string>& names);

// Removes the item (a folder with everything in it). Entries on another mount are left, and so is
// every folder on their way; false then, and when anything could not be removed.
bool RemoveTree(const std::string& path);

// Copies the item (a folder with everything in it; links as links; data, mode, Finder information
// and resource fork of files) to a free name beside `destination`, then puts it in place of what
// is there. A failed copy leaves the destination as it was and no partial copy behind.
bool CopyIntoPlace(const std::string& source, const std::string& destination);

// The test seam of CopyIntoPlace: called before each file's data is copied, false fails the copy.
void SetCopyFileHookForTesting(std::function<bool(const std::string& relative)> hook);

}  // namespace borrin
