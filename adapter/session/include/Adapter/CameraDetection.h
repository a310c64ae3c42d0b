// Finding the maker's camera among the browser's devices and opening a session with it, and
// releasing it again: two commands of the worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "Adapter/CameraBrowser.h"
#include "Adapter/WorkerThread.h"
#include "orvel/stop_flag.h"

namespace lumetra {

class AdapterController;

// An open camera: the device and the camera object for its transactions.
struct OpenCamera {
    std::shared_ptr<CameraDevice> device;
    std::unique_ptr<ICamera> camera;
};

// Follows the browser and its devices (callbacks on the main thread) and exposes the two flags
// the worker polls.
class CameraDeviceDelegate : public CameraBrowserDelegate {
public:
    explicit CameraDeviceDelegate(CameraBrowser* browser) : browser_(browser) {}

    void start();
    void stop();
    CameraBrowser* browser() const { return browser_; }
    // Sets isProcessing before the request, so that an answer at once cannot be missed.
    void deviceOpenSession(CameraDevice& device);
    void deviceCloseSession(CameraDevice& device) { device.requestCloseSession(); }

    bool isEnumeratingDevices() const { return enumerating_; }
    bool isProcessing() const { return processing_; }
    // Ends the worker's waits for good: their answers come through the main loop, which no longer
    // turns once the controller ends (it waits for the worker).
    void abandonWaits() { abandoned_.requestStop(); }
    const orvel::StopFlag& waitsAbandoned() const { return abandoned_; }

    void didAddDevice(CameraDevice& device, bool moreComing) override;
    void didRemoveDevice(CameraDevice& device, bool moreGoing) override;
    void didEnumerateLocalDevices() override { enumerating_ = false; }
    void didOpenSession(CameraDevice&, int) override { processing_ = false; }

private:
    CameraBrowser* browser_;
    bool started_ = false;
    std::atomic<bool> enumerating_ = false;
    std::atomic<bool> processing_ = false;
    orvel::StopFlag abandoned_;
};

// The maker's USB vendor id.
inline constexpr uint16_t kMakerUsbVendorId = 0x04B0;

class DetectQ150Command : public ThreadCommand {
public:
    DetectQ150Command(AdapterController& controller, CameraDeviceDelegate& delegate, int unused)
        : controller_(controller), delegate_(delegate), unused_(unused) {}

    void prepare(void*) override {}
    void run(void*) override;
    void complete(void*) override;

    // The first supported camera in the browser's order with its session open, or none.
    std::unique_ptr<OpenCamera> camera;

private:
    AdapterController& controller_;
    CameraDeviceDelegate& delegate_;
    int unused_;
};

class ReleaseQ150Command : public ThreadCommand {
public:
    ReleaseQ150Command(AdapterController& controller, CameraDeviceDelegate& delegate,
                       std::unique_ptr<OpenCamera> camera)
        : camera(std::move(camera)), controller_(controller), delegate_(delegate) {}

    void prepare(void*) override {}
    void run(void*) override;
    void complete(void*) override;

    std::unique_ptr<OpenCamera> camera;

private:
    AdapterController& controller_;
    CameraDeviceDelegate& delegate_;
};

}  // namespace lumetra
