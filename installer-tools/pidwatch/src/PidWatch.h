// pidwatch's command line: -procID or -procPath names an application, -isRunning tests it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace pidwatch {

inline constexpr int kExitRunning = 0;
inline constexpr int kExitNotRunning = 1;
inline constexpr int kExitBadArguments = 22;

// Runs the command line (arguments[0] is the path the tool was started by) against the running
// applications; relative bundle paths count from `currentFolder`.
int run(const std::vector<std::string>& arguments, const std::filesystem::path& currentFolder,
        std::FILE* err);

}  // namespace pidwatch
