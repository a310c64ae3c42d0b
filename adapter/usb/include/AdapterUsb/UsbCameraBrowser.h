// The cameras attached on USB, as the session's camera browser: every device with a still-image
// interface and every listed device of the maker. Devices present when the browser starts and
// those plugged in or out while it runs (libusb's hot-plug events, which a thread of the browser
// waits for without waking) are reported to its delegate on the main thread.
#pragma once

#include <orvel/liveness.h>
#include <orvel/mutex.h>
#include <orvel/stop_flag.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "Adapter/CameraBrowser.h"
#include "AdapterUsb/PtpUsbSession.h"

struct libusb_context;
struct libusb_device;

namespace orvel {
class RunLoop;
}

namespace lumetra::usb {

class UsbCameraBrowser : public CameraBrowser {
public:
    UsbCameraBrowser(orvel::RunLoop& mainLoop, uint16_t vendorId, std::vector<uint16_t> productIds,
                     Limits limits = {});
    ~UsbCameraBrowser() override;
    UsbCameraBrowser(const UsbCameraBrowser&) = delete;
    UsbCameraBrowser& operator=(const UsbCameraBrowser&) = delete;

    void setDelegate(CameraBrowserDelegate* delegate) override;
    void start() override;
    void stop() override;
    std::vector<std::shared_ptr<CameraDevice>> devices() const override;

private:
    // The device as a camera of the browser, or none when it is no camera.
    std::shared_ptr<CameraDevice> cameraFor(libusb_device* device);
    // Keeps a device not yet known; false when it was known already.
    bool keep(const std::shared_ptr<CameraDevice>& device);
    void arrived(libusb_device* device);
    void left(libusb_device* device);
    // Runs `report` with the delegate on the main loop, unless the browser or its delegate has gone.
    void report(std::function<void(CameraBrowserDelegate&)> report);
    void watch();
    void stopWatching();

    orvel::RunLoop& mainLoop_;
    uint16_t vendorId_;
    std::vector<uint16_t> productIds_;
    Limits limits_;
    libusb_context* context_ = nullptr;
    int hotplug_ = 0;  // the hot-plug callback's handle, 0 when none is registered
    orvel::StopFlag stopEvents_;
    std::thread events_;  // handles libusb's events while hot-plug is watched
    mutable orvel::Mutex mutex_;
    CameraBrowserDelegate* delegate_ ORVEL_GUARDED_BY(mutex_) = nullptr;
    std::vector<std::shared_ptr<CameraDevice>> devices_ ORVEL_GUARDED_BY(mutex_);
    // Reports queued on the main loop run only while the browser is there.
    orvel::Liveness liveness_;
};

}  // namespace lumetra::usb
