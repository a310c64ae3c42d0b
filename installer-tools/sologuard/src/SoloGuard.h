// sologuard's run: the paths to leave alone from the command line, then the search for another
// installer of the maker among the running applications.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sologuard {

inline constexpr int kExitNoOtherInstaller = 0;
inline constexpr int kExitOtherInstallerRuns = 1;

// The paths after the first "-IgnorePath" (arguments[0] is the tool's own path), each made
// absolute against `currentFolder` and standardized; arguments before it are ignored.
std::vector<std::string> ignoreList(const std::vector<std::string>& arguments,
                                    const std::filesystem::path& currentFolder);

// Brings the first other installer that is not ignored to the front and answers
// kExitOtherInstallerRuns; kExitNoOtherInstaller when none runs.
int run(const std::vector<std::string>& arguments, const std::filesystem::path& currentFolder);

}  // namespace sologuard
