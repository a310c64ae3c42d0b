// textmatch's command line: a string compared with another, or tested for a prefix or suffix.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace textmatch {

// Exit statuses of the tool.
inline constexpr int kExitSameOrFound = 0;
inline constexpr int kExitAscendingOrMissing = 1;
inline constexpr int kExitDescending = 2;
inline constexpr int kExitBadArguments = 22;

// Runs the command line (arguments[0] is the path the tool was started by) and returns the exit
// status; the verbose line goes to `out`, usage and errors to `err`.
int run(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);

}  // namespace textmatch
