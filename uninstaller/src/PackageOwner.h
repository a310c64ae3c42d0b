// Whether an installed Debian package owns a path: such a file is the package manager's to remove.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sweeptor {

// The packages that list exactly this path ("a, b"), or none.
using PackageOwnerLookup = std::function<std::optional<std::string>(const std::string& path)>;

// Asks dpkg-query under each spelling of the path (MergedUsrSpellings); none when it is not
// installed or no package lists the path.
std::optional<std::string> DebianPackageOwning(const std::string& path);

// The path and, for a path in one of the folders a merged /usr joins (/bin and /usr/bin, /lib and
// /usr/lib, ...), its other spelling: dpkg knows each file under the one its package ships.
std::vector<std::string> MergedUsrSpellings(const std::string& path);

// The packages of dpkg-query -S output that name exactly `path` (its patterns may match others).
std::optional<std::string> PackagesNaming(const std::string& output, const std::string& path);

}  // namespace sweeptor
