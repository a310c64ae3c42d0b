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
    uid_t uid = 0;  // the process's real user
    // The running executable's owner, from the file that runs (not the name now at its path).
    std::optional<uid_t> executableOwner;
    // The bundle holding the executable (Name.app/Contents/MacOS/<program>), else the executable.
    std::filesystem::path bundlePath;
    std::optional<std::string> identifier;  // CFBundleIdentifier of the bundle's Info.plist
};

// Every process this one may see (as root: every user's), in the order of their pids.
std::vector<RunningApplication> runningApplications();

}  // namespace insttools
