// What the device manager starts and stops for a camera. Calls only queue the
// work: the manager never waits for a child while it holds its lock.
#pragma once

#include <string>

namespace nimbrel {

struct LaunchTarget {
    std::wstring devicePath;
    std::wstring friendlyName;
    std::wstring deviceId;  // cleaned: the value of peDeviceID
    std::wstring vendorId;
    std::wstring productId;
    std::wstring appProtocol;
    std::string command;  // the handler line's command
};

class AppLauncher {
public:
    virtual ~AppLauncher() = default;
    // Starts what a handler command names: the command through the shell, or a
    // message to the message tool.
    virtual void Launch(const LaunchTarget& target) = 0;
    // Starts the Image Capture module for the console user.
    virtual void StartIcaModule() = 0;
    // Tells the Image Capture module to drop a device.
    virtual void StopIcaModule(const std::wstring& devicePath) = 0;
};

}  // namespace nimbrel
