// A process held by its pidfd from the moment it is found, so that a pid passed on to another
// program is never addressed.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include <orvel/unique_fd.h>

#include "Borrin/CFBundle.h"

namespace borrin {

// The process's bundle location (device, inode and path).
std::optional<FSRef> BundleLocationOf(pid_t pid);

struct HeldProcess {
    pid_t pid = 0;
    uid_t owner = 0;             // its effective user
    std::string executableName;  // the file name it runs
    FSRef location;              // its bundle location when it was found
    orvel::UniqueFd pidfd;
};

// The process held through a pidfd; nothing when it has ended, or its bundle location is not
// `expected` (when given) once held.
std::optional<HeldProcess> HoldProcess(pid_t pid, const FSRef* expected = nullptr);
// Sends `signal` through the pidfd while the process still runs what it ran when it was found.
bool SignalHeldProcess(const HeldProcess& process, int signal);

}  // namespace borrin
