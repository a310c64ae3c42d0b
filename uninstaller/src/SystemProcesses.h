// The quitting walk's operations on this system: applications found as the .app holding the
// executable among the processes of root, of the console user and of this process's user whose
// program is the product's (each held from when it was found), daemons stopped by stopd4.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "TerminateController.h"

namespace sweeptor {

// The stopper gets this long before it is killed.
inline constexpr std::chrono::milliseconds kDaemonStopLimit{120000};

// Whether a running program's bundle answers an entry: "AppCreator" against its signature exactly,
// else "AppIdentifier" against its identifier ignoring case.
bool ApplicationMatches(const orvel::Value& entry, const std::string& bundlePath);

// Asks the application's held process to quit (SIGTERM through its pidfd: the suite's programs take
// no quit event, for which Borrin would send the same); true when asked or already ended.
bool QuitHeldApplication(const FoundApplication& application);

// Whether a process may stand for one of the product's applications: run by root, the console user
// (`console`) or this process's user, with its executable (as the kernel names it) inside one of
// `places` and owned by root (or by this process's user, a user's own run).
bool IsProductProcess(pid_t pid, const std::vector<std::string>& places, std::optional<uid_t> console);

// `stopper` is the stopping tool's path; the product's programs lie below `prefix` or in the paths
// their module lists.
ProcessOperations SystemProcessOperations(const std::string& stopper, const std::string& prefix);

}  // namespace sweeptor
