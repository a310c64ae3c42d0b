// Sending an event to a held process, and the diagnostic line of a send that failed.
#pragma once

#include <string>

#include "Borrin/AppleEvents.h"
#include "ProcessList.h"

namespace borrin {

// noErr when the target took the event (and answered it, when a reply is asked for). A quit event
// that no handler of the target takes becomes SIGTERM through the held pidfd.
OSErr SendToHeldProcess(const HeldProcess& target, const AppleEvent& event, AppleEvent* reply);

// Why a process could not be held: errAEPrivilegeError when another user's runs there (and the
// sender is not root), else procNotFound.
OSErr UnheldTargetResult(pid_t pid);

// Sends to the first process of the application at `path` (taken as it is), held from the moment
// it is found; false without a line when none runs.
bool SendToApplication(const std::string& path, const AppleEvent& event);

// The result as a send gives it: true for noErr, else false after the diagnostic line.
bool ReportSend(OSErr result);

}  // namespace borrin
