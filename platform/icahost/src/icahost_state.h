// The host's process-wide state: the module loop's host and the module's own bundle.
#pragma once

#include <filesystem>
#include <string>

#include "ICAHost/device_host.h"
#include "orvel/local_messages.h"
#include "orvel/run_loop.h"

namespace orvel::icahost {

// The bundle folder of the running module (…/X.app from …/X.app/Contents/MacOS/X).
std::filesystem::path moduleBundle();

// Answers one browser request (browser_protocol.h) against `host`.
std::string answerBrowserRequest(DeviceHost& host, const LocalMessage& request);

// Runs `action` with the host on the module loop: at once on the loop's thread, else queued
// (or, when `wait`, queued and waited for).
void onHostLoop(const std::function<void(DeviceHost&)>& action, bool wait = false);

// Fills `request` with a standard property of `object` (see ICAGetPropertyDataPB).
ICAError standardPropertyData(const ICAObjectInfo& object, ICAGetPropertyDataPB& request);

// Hands the drop request's device path to the module's handler.
ICAError dropDevice(const std::string& devicePath);
void requestQuit();

}  // namespace orvel::icahost
