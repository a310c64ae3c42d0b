// The camera seam over a PTP-over-USB session: each device command becomes one transaction, and
// its results are filled as the session layer expects of every camera.
#pragma once

#include <memory>

#include "Adapter/ICamera.h"
#include "AdapterUsb/PtpUsbSession.h"

namespace lumetra::usb {

class UsbCamera : public ICamera {
public:
    explicit UsbCamera(std::shared_ptr<PtpUsbSession> session) : session_(std::move(session)) {}

    void executeCommand(ExecuteCommand& command) override;
    void executeWriteCommand(DataWriteCommand& command) override;
    void executeReadCommand(DataReadCommand& command) override;
    // The session is closed by the device; nothing is left to do here.
    void close() override {}
    bool readDeviceInfo() override { return readDeviceInfoThrough(*this, deviceInfo_); }
    const DeviceInfo* deviceInfo() const override { return deviceInfo_.get(); }

private:
    void run(DeviceCommand& command, PtpUsbSession::DataPhase phase);

    std::shared_ptr<PtpUsbSession> session_;
    std::unique_ptr<DeviceInfo> deviceInfo_;
};

}  // namespace lumetra::usb
