// plistkeep's command line: setValue, getValue, copyFile and removeFile on value files.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ValueFile.h"

namespace plistkeep {

inline constexpr int kExitDone = 0;
inline constexpr int kExitBadArguments = 22;
inline constexpr int kExitWriteFailed = 45;

// Runs the command line (arguments[0] is the program path) for `keeper`, names taken against
// `currentFolder`; values go to `out`, the usage to `err`.
int run(const std::vector<std::string>& arguments, const Keeper& keeper,
        const std::filesystem::path& currentFolder, std::FILE* out, std::FILE* err);

}  // namespace plistkeep
