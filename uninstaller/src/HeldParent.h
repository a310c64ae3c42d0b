// A path's parent folder opened without following a link on the way, but for links root made (such
// as /lib), so that a module's entry can never reach through a link someone else planted.
#pragma once

#include <fcntl.h>

#include <optional>
#include <string>

#include <orvel/remove_tree.h>
#include <orvel/unique_fd.h>

namespace sweeptor {

// How the uninstaller removes an entry of a held folder: never off that folder's mount, and as
// much as it can when part of it cannot go.
inline constexpr orvel::RemoveTreeOptions kRemovalRules{.stayOnMount = true, .keepGoing = true};
// How the uninstaller opens a folder it holds: never through a link.
inline constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct HeldParent {
    orvel::UniqueFd folder;  // the parent folder, opened
    std::string name;        // the last component, never followed

    // The item as a path that reaches it through the held folder, for a copy that takes paths.
    std::string throughFolder() const;
    // The item's path as the folder really lies (links on the way resolved); none when unknown.
    std::optional<std::string> resolvedPath() const;
};

// The parent of a normalised absolute path other than "/"; none, with the reason, when a folder on
// the way is missing, is no folder, is a link not owned by root, or lies in /proc (whose links,
// root's all, reach any folder under another name).
std::optional<HeldParent> OpenParentHeld(const std::string& normalised, std::string* error = nullptr);

}  // namespace sweeptor
