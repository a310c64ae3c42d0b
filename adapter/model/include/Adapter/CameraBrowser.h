// The seam to the system's camera framework: a browser of locally attached devices that reports
// them to a delegate, on the main thread, and devices whose sessions open and close on request.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Adapter/ICamera.h"

namespace lumetra {

class CameraDevice;

// What the browser and its devices report; called on the main thread.
class CameraBrowserDelegate {
public:
    virtual ~CameraBrowserDelegate() = default;
    virtual void didAddDevice(CameraDevice& device, bool moreComing) = 0;
    virtual void didRemoveDevice(CameraDevice& device, bool moreGoing) = 0;
    virtual void didEnumerateLocalDevices() = 0;
    virtual void didOpenSession(CameraDevice& device, int error) = 0;
};

class CameraDevice {
public:
    static constexpr unsigned kCameraType = 0x1;

    virtual ~CameraDevice() = default;
    virtual unsigned deviceType() const = 0;
    virtual bool hasOpenSession() const = 0;
    // Both return at once; the opening is reported to the device's delegate.
    virtual void requestOpenSession() = 0;
    virtual void requestCloseSession() = 0;
    virtual uint16_t usbVendorId() const = 0;
    virtual uint16_t usbProductId() const = 0;
    virtual void setDelegate(CameraBrowserDelegate* delegate) = 0;
    // A camera object for PTP transactions with this device.
    virtual std::unique_ptr<ICamera> makeCamera() = 0;
};

class CameraBrowser {
public:
    virtual ~CameraBrowser() = default;
    virtual void setDelegate(CameraBrowserDelegate* delegate) = 0;
    // Starts reporting the devices present (didAddDevice ..., then didEnumerateLocalDevices).
    virtual void start() = 0;
    virtual void stop() = 0;
    // The devices found, in the browser's order; any thread may ask.
    virtual std::vector<std::shared_ptr<CameraDevice>> devices() const = 0;
};

}  // namespace lumetra
