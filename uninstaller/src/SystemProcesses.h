// The quitting walk's operations on this system: applications found among every user's processes as
// the .app holding the executable (each held from when it was found), daemons stopped by stopd4.
#pragma once

#include <chrono>
#include <string>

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

// `stopper` is the stopping tool's path.
ProcessOperations SystemProcessOperations(const std::string& stopper);

}  // namespace sweeptor
