// The rules a module's listed path must pass before anything is removed: an absolute, normalised
// path that names no folder the system or the suite cannot do without.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sweeptor {

// Longest path and component we take from a module's description.
inline constexpr std::size_t kMaxPathBytes = 4096;
inline constexpr std::size_t kMaxNameBytes = 255;

// The normal form ("/a/b": no empty or "." components, no trailing slash) of an absolute path
// free of "..", NUL and over-long parts; none, with the reason, for anything else.
std::optional<std::string> NormalisedPath(const std::string& path, std::string* error = nullptr);

// Folders no module may remove whole, beside the fixed system ones.
struct ProtectedFolders {
    std::string prefix;              // the suite's install prefix
    std::string receiptsFolder;      // where the receipts go
    std::vector<std::string> homes;  // the users' home folders
};

// True when the normalised path is one of the system's own folders (/, the FHS folders, /usr/*,
// /var/lib), the prefix or one of its main folders, a home or the receipts folder, or lies below
// /proc (whose links reach every folder by another name).
bool IsSystemFolder(const std::string& normalised, const ProtectedFolders& folders,
                    std::string* error = nullptr);

// The folders IsSystemFolder names by their text (but the folders in /usr), each with what it is,
// for the rules that compare identities.
std::vector<std::pair<std::string, std::string>> SystemFolderPaths(const ProtectedFolders& folders);

// True when a protected path's text begins with the path's text: the path itself, a folder above a
// protected item, and a name that is merely the start of a protected one's. Both normalised.
bool CoversProtectedPath(const std::string& normalised, const std::vector<std::string>& protectedPaths);

}  // namespace sweeptor
