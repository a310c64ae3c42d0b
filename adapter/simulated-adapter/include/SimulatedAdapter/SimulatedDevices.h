// Simulated adapters behind the camera seam: a camera object for the transactions, devices with
// sessions that open on request, and a browser that reports them on the main run loop.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "Adapter/CameraBrowser.h"
#include "SimulatedAdapter/SimulatedAdapter.h"
#include "orvel/liveness.h"
#include "orvel/mutex.h"
#include "orvel/run_loop.h"

namespace lumetra::sim {

// ICamera over a simulated adapter: each transaction runs at once on the calling thread.
class SimulatedCamera : public ICamera {
public:
    explicit SimulatedCamera(std::shared_ptr<SimulatedAdapter> adapter) : adapter_(std::move(adapter)) {}

    void executeCommand(ExecuteCommand& command) override;
    void executeWriteCommand(DataWriteCommand& command) override;
    void executeReadCommand(DataReadCommand& command) override;
    void close() override { closed_ = true; }
    bool readDeviceInfo() override { return readDeviceInfoThrough(*this, deviceInfo_); }
    const DeviceInfo* deviceInfo() const override { return deviceInfo_.get(); }

    bool closed() const { return closed_; }
    SimulatedAdapter& adapter() { return *adapter_; }

private:
    void run(DeviceCommand& command, bool sendsData, bool receivesData);

    std::shared_ptr<SimulatedAdapter> adapter_;
    std::unique_ptr<DeviceInfo> deviceInfo_;
    std::atomic<bool> closed_ = false;
};

// One attached device. Its session opens when asked, reported on the main run loop.
class SimulatedDevice : public CameraDevice, public std::enable_shared_from_this<SimulatedDevice> {
public:
    SimulatedDevice(std::shared_ptr<SimulatedAdapter> adapter, orvel::RunLoop& mainLoop,
                    unsigned type = kCameraType);

    unsigned deviceType() const override { return type_; }
    bool hasOpenSession() const override { return sessionOpen_; }
    void requestOpenSession() override;
    void requestCloseSession() override;
    uint16_t usbVendorId() const override { return adapter_->vendorId; }
    uint16_t usbProductId() const override { return adapter_->productId; }
    void setDelegate(CameraBrowserDelegate* delegate) override { delegate_ = delegate; }
    std::unique_ptr<ICamera> makeCamera() override;

    std::shared_ptr<SimulatedAdapter> adapter() const { return adapter_; }
    void setSessionOpen(bool open) { sessionOpen_ = open; }
    int openRequests() const { return openRequests_; }
    int closeRequests() const { return closeRequests_; }
    // The session fails to open (reported with this error).
    void failOpening(int error) { openError_ = error; }

private:
    std::shared_ptr<SimulatedAdapter> adapter_;
    orvel::RunLoop& mainLoop_;
    unsigned type_;
    std::atomic<bool> sessionOpen_ = false;
    std::atomic<int> openRequests_ = 0;
    std::atomic<int> closeRequests_ = 0;
    std::atomic<int> openError_ = 0;
    std::atomic<CameraBrowserDelegate*> delegate_ = nullptr;
};

// Reports its devices, in order, on the main run loop once started.
class SimulatedBrowser : public CameraBrowser {
public:
    explicit SimulatedBrowser(orvel::RunLoop& mainLoop = orvel::RunLoop::main()) : mainLoop_(mainLoop) {}

    std::shared_ptr<SimulatedDevice> attach(std::shared_ptr<SimulatedAdapter> adapter,
                                            unsigned type = CameraDevice::kCameraType);

    void setDelegate(CameraBrowserDelegate* delegate) override;
    void start() override;
    void stop() override;
    std::vector<std::shared_ptr<CameraDevice>> devices() const override;
    bool started() const { return started_; }

private:
    orvel::RunLoop& mainLoop_;
    mutable orvel::Mutex mutex_;
    std::vector<std::shared_ptr<SimulatedDevice>> devices_ ORVEL_GUARDED_BY(mutex_);
    std::atomic<CameraBrowserDelegate*> delegate_ = nullptr;
    std::atomic<bool> started_ = false;
    orvel::Liveness liveness_;
};

// The adapters of a demo or test set-up: the supported camera, and on request the extra devices
// (a device that is no camera, a foreign vendor's camera, a second supported camera, a supported
// camera whose session is already open).
struct SimulatedDesk {
    enum Extra { NonCamera = 1, ForeignCamera = 2, SecondCamera = 4, OpenSessionCamera = 8 };
    // Extras listed before the main camera come first in the browser's order.
    explicit SimulatedDesk(int extrasBefore = 0, int extrasAfter = 0,
                           orvel::RunLoop& mainLoop = orvel::RunLoop::main());

    std::shared_ptr<SimulatedBrowser> browser;
    std::shared_ptr<SimulatedAdapter> adapter;  // the main supported camera's
    std::shared_ptr<SimulatedDevice> device;
    std::vector<std::shared_ptr<SimulatedDevice>> extras;  // in browser order
};

}  // namespace lumetra::sim
