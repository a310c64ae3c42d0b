// Whether an installed Debian package owns a path: such a file is the package manager's to remove.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sweeptor {

// For each path, in order, the packages that list exactly it ("a, b"), or none.
using PackageOwnerLookup =
    std::function<std::vector<std::optional<std::string>>(const std::vector<std::string>& paths)>;

// Asks dpkg-query about every spelling of the paths (MergedUsrSpellings) in as few runs as the
// argument list allows; none for all when it is not installed or fails.
struct DebianPackageOwners {
    std::string program = "/usr/bin/dpkg-query";
    std::vector<std::optional<std::string>> operator()(const std::vector<std::string>& paths) const;
};

// The path and, for a path in one of the folders a merged /usr joins (/bin and /usr/bin, /lib and
// /usr/lib, ...), its other spelling: dpkg knows each file under the one its package ships.
std::vector<std::string> MergedUsrSpellings(const std::string& path);

// The paths dpkg-query -S output names, each with its packages (its patterns may match others than
// those asked for); diversion lines name no owner.
std::map<std::string, std::string> OwnersListed(const std::string& output);

}  // namespace sweeptor
