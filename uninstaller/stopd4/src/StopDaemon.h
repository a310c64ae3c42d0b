// stopd4's work: `systemctl stop` of the unit a daemon's label names, and `systemctl disable` when
// its unit file is given; the label must be a valid unit name.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace stopd4 {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitBadArguments = 22;
inline constexpr const char* kSystemctl = "/usr/bin/systemctl";
inline constexpr std::size_t kMaxUnitNameBytes = 255;

// A unit name systemd takes: letters, digits and ":-_.\\", one optional "@" instance part, an
// optional known unit suffix; never a leading "-" (an option) or a path.
bool IsValidUnitName(const std::string& label);

// argv is "stopd4 STARTER LABEL PLIST" (each possibly empty); `systemctl` the program run.
int Run(const std::vector<std::string>& argv, const std::string& systemctl, std::FILE* errors);

}  // namespace stopd4
