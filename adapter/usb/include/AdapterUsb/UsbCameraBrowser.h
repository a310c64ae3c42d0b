// The cameras attached on USB, as the session's camera browser: every device with a still-image
// interface and every listed device of the maker. Devices are found when the browser starts and
// reported to its delegate on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <orvel/mutex.h>
#include <vector>

#include "Adapter/CameraBrowser.h"
#include "AdapterUsb/PtpUsbSession.h"

struct libusb_context;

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
    orvel::RunLoop& mainLoop_;
    uint16_t vendorId_;
    std::vector<uint16_t> productIds_;
    Limits limits_;
    libusb_context* context_ = nullptr;
    mutable orvel::Mutex mutex_;
    CameraBrowserDelegate* delegate_ ORVEL_GUARDED_BY(mutex_) = nullptr;
    std::vector<std::shared_ptr<CameraDevice>> devices_ ORVEL_GUARDED_BY(mutex_);
    // Reports queued on the main loop check it: one that runs after the browser went does nothing.
    std::shared_ptr<UsbCameraBrowser*> alive_ = std::make_shared<UsbCameraBrowser*>(this);
};

}  // namespace lumetra::usb
