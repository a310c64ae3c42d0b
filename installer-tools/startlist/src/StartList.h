// startlist's command line: -addItem and -removeItem with the paths that follow them.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace startlist {

inline constexpr int kExitSomeDone = 0;
inline constexpr int kExitNoneDone = 1;

// The first system version (in the old Gestalt selector's form) that keeps login items per user.
inline constexpr unsigned kPerUserItemsFrom = 0x107F;

// The autostart folder of a road: the user's own below `preferences` from the per-user version on,
// else the system's.
std::filesystem::path autostartFolder(unsigned systemVersion, const std::filesystem::path& preferences);

// Adds or removes one item in `folder`; notes and errors go to the log.
bool addItem(const std::filesystem::path& folder, const std::string& path);
bool removeItem(const std::filesystem::path& folder, const std::string& path);

// Runs the command line (arguments[0] is the program) on the entries in `folder`.
int run(const std::vector<std::string>& arguments, const std::filesystem::path& folder, std::FILE* out);

}  // namespace startlist
