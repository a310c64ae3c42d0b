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

// The path the kernel would run for `program`: absolute, its folder resolved as the kernel walks
// it (each link before the ".." that follows it), its last name kept; nothing when the folder
// cannot be resolved.
std::optional<std::string> ProgramPathAsRun(const std::string& program);

// Starts argv[0] (its path as the kernel runs it, absolute so that no name is taken for an option)
// with the rest as its arguments; its pid, or nothing when it could not start. `pipe` as in
// AuthorizationExecute. `kept` (when not -1) is handed to the child as it is.
std::optional<pid_t> StartPrivileged(const std::vector<std::string>& argv, std::FILE** pipe,
                                     const PrivilegedRoute& route, int kept = -1);

// The status pkexec's own ends read as (0 for any end of the program itself).
OSStatus StatusOfPrivilegedEnd(int exitStatus, const PrivilegedRoute& route);

// A started program, or pkexec's refusal.
struct PrivilegedLaunch {
    OSStatus status = errSecurityXFailure;
    pid_t child = 0;      // running or ended, not yet reaped; only with errAuthorizationSuccess
    int pkexecExit = -1;  // pkexec's own exit status when it refused
};

// Starts the program as StartPrivileged does and, through pkexec, returns only once pkexec has
// run it (pkexec closes every inherited descriptor when it executes the program) or has ended by
// itself, which reads as a refusal. `*pipe` is set only when the program runs.
PrivilegedLaunch LaunchPrivileged(const std::vector<std::string>& argv, std::FILE** pipe,
                                  const PrivilegedRoute& route);

// Reaps the child on the process's reaper thread when it ends.
void ReapWhenEnded(pid_t child);

}  // namespace borrin
