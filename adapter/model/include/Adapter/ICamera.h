// The seam between the session and the camera: one blocking PTP transaction at a time, described
// by a device command, whose results it fills.
#pragma once

#include <memory>

#include "Adapter/DeviceCommand.h"
#include "Adapter/DeviceInfo.h"

namespace lumetra {

class ICamera {
public:
    virtual ~ICamera() = default;
    virtual void executeCommand(ExecuteCommand& command) = 0;
    virtual void executeWriteCommand(DataWriteCommand& command) = 0;
    virtual void executeReadCommand(DataReadCommand& command) = 0;
    // After the session was closed, before the object goes.
    virtual void close() = 0;
    // Runs GetDeviceInfo and keeps the result; true when a DeviceInfo is now kept.
    virtual bool readDeviceInfo() = 0;
    virtual const DeviceInfo* deviceInfo() const = 0;
};

// GetDeviceInfo through any camera: a kept DeviceInfo is replaced only by one that parses.
bool readDeviceInfoThrough(ICamera& camera, std::unique_ptr<DeviceInfo>& kept);

}  // namespace lumetra
