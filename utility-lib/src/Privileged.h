// Starting a program as root and hearing its end; shared by the authorization members and the
// tool runner, which waits for the program where the others hand it to the reaper.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Borrin/SecurityX.h"

namespace borrin {

// How a program reaches root: through pkexec, or directly when the caller is root already.
struct PrivilegedRoute {
    std::filesystem::path pkexec;
    bool direct = false;
};
PrivilegedRoute DefaultPrivilegedRoute();

// pkexec's own set, and the same when root starts the program directly.
std::vector<std::string> CleanEnvironment();

// Starts argv[0] (made absolute, so that no name is taken for an option) with the rest as its
// arguments; its pid, or nothing when it could not start. `pipe` as in AuthorizationExecute.
std::optional<pid_t> StartPrivileged(const std::vector<std::string>& argv, std::FILE** pipe,
                                     const PrivilegedRoute& route);

// The status pkexec's own ends read as (0 for any end of the program itself).
OSStatus StatusOfPrivilegedEnd(int exitStatus, const PrivilegedRoute& route);

// Reaps the child on the process's reaper thread when it ends.
void ReapWhenEnded(pid_t child);

}  // namespace borrin
