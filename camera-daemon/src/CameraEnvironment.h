// The environment a handler command runs in, and the commands that become a
// message to the message tool instead of being run.
#pragma once

#include "AppLauncher.h"

#include <string>
#include <vector>

namespace nimbrel {

// `base` ("NAME=value" entries) without any earlier camera variables, followed
// by peDevicePath, peFriendlyName, peDeviceID, peVendorID, peProductID and
// peAppProtocol of the target.
std::vector<std::string> CameraEnvironment(const std::vector<std::string>& base, const LaunchTarget& target);

// 1 or 2 when the command names a program whose work the message tool does
// (the thumbnail selection launcher, the wireless print application, or the
// message tool itself for the protocols LM8S and $DPS); 0 to run it.
int MessageToolCase(const std::string& command, const std::wstring& appProtocol);

}  // namespace nimbrel
