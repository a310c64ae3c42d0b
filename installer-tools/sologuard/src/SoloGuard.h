// sologuard's run: the paths to leave alone from the command line, then the search for another
// installer of the maker among the running applications.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "InstallerTools/RunningApplications.h"

namespace sologuard {

inline constexpr int kExitNoOtherInstaller = 0;
inline constexpr int kExitOtherInstallerRuns = 1;

// The paths after the first "-IgnorePath" (arguments[0] is the tool's own path), each made
// absolute against `currentFolder` and standardized; arguments before it are ignored.
std::vector<std::string> ignoreList(const std::vector<std::string>& arguments,
                                    const std::filesystem::path& currentFolder);

// Whether a running application is one of the session's that may count as an installer: run by
// root or by the session's user, from an executable root owns. Another user's look-alike, or
// one run from a file a user could have made, never counts.
bool isSessionApplication(const insttools::RunningApplication& application, std::optional<uid_t> sessionUser);

// Brings the first other installer that is not ignored to the front and answers
// kExitOtherInstallerRuns; kExitNoOtherInstaller when none runs.
int run(const std::vector<std::string>& arguments, const std::filesystem::path& currentFolder);

}  // namespace sologuard
