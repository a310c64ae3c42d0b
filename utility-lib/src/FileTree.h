// Walking, removing and copying file trees through descriptors: links are listed, never entered
// or followed, and a removal never leaves the file system (nor the mount) it starts on.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace borrin {

// The deepest folder a walk, removal or copy goes into (each level holds one descriptor).
inline constexpr int kMaxTreeDepth = 512;

// One entry a walk meets: its path relative to the root, whether it is a folder (a real one, never
// a link), and its own status (a link's, not its target's), read only when asked for.
class WalkEntry {
public:
    WalkEntry(int folder, const std::string& name, unsigned char type, const std::string& relative)
        : folder_(folder), name_(name), type_(type), relative_(relative) {}
    const std::string& relative() const { return relative_; }
    bool isFolder() const;
    // Null when the entry cannot be examined.
    const struct stat* status() const;

private:
    int folder_;
    const std::string& name_;
    unsigned char type_;
    const std::string& relative_;
    mutable bool examined_ = false;
    mutable bool readable_ = false;
    mutable struct stat status_ {};
};

// Calls `visit` for every entry below `root` (the folder as given: a link there is followed), in
// name order, each folder before its contents. `visit` returns false to end the walk. False when
// the walk was cut short: the root is no folder, a folder could not be read, or the tree goes deeper
// than kMaxTreeDepth. A folder removed or replaced by a link while the walk runs is passed over.
bool WalkTree(const std::string& root, const std::function<bool(const WalkEntry&)>& visit);

// The threads SumTree walks with at most (the calling one included).
inline constexpr std::size_t kMaxSumThreads = 4;

// The sum of `size` over every entry below `root`, as WalkTree meets them but in no set order and
// on up to kMaxSumThreads threads at once (`size` must be safe to call so); nothing when the walk
// was cut short.
std::optional<std::uint64_t> SumTree(const std::string& root,
                                     const std::function<std::uint64_t(const WalkEntry&)>& size);

// The names in the folder at `path` (never a link), sorted; false when it cannot be read.
bool ListFolder(const std::string& path, std::vector<std::string>& names);
bool ListFolder(int folder, std::vector<std::string>& names);

// Removes the item (a folder with everything in it). Entries on another mount are left, and so is
// every folder on their way; false then, and when anything could not be removed.
bool RemoveTree(const std::string& path);

// Called before each file's data is copied, with the file's path relative to the source; false
// fails the copy.
using CopyFileCheck = std::function<bool(const std::string& relative)>;

// Copies the item (a folder with everything in it; links as links; data, mode, Finder information
// and resource fork of files) to a free name beside `destination`, then puts it in place of what
// is there. A failed copy leaves the destination as it was and no partial copy behind.
bool CopyIntoPlace(const std::string& source, const std::string& destination,
                   const CopyFileCheck& beforeFile = {});

}  // namespace borrin
