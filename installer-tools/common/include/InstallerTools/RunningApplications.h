// The running applications as the installer tools see them: each process with its bundle.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace insttools {

struct RunningApplication {
    pid_t pid = 0;
    // The bundle holding the executable (Name.app/Contents/MacOS/<program>), else the executable.
    std::filesystem::path bundlePath;
    std::optional<std::string> identifier;  // CFBundleIdentifier of the bundle's Info.plist
};

// Every process this one may see (as root: every user's), in the order of their pids.
std::vector<RunningApplication> runningApplications();

}  // namespace insttools
