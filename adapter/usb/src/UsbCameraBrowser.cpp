#include "AdapterUsb/UsbCameraBrowser.h"

#include <libusb.h>

#include <algorithm>

#include "AdapterUsb/UsbCamera.h"
#include "LibusbPipe.h"
#include "orvel/run_loop.h"

namespace lumetra::usb {

namespace {

// The pipe of a device that could not be opened: every transfer fails as if it had gone away.
class ClosedPipe : public UsbPipe {
public:
    size_t maxPacketSize() const override { return 512; }
    PipeStatus bulkOut(const uint8_t*, size_t, size_t& moved, std::chrono::milliseconds) override {
        moved = 0;
        return PipeStatus::NoDevice;
    }
    PipeStatus bulkIn(uint8_t*, size_t, size_t& moved, std::chrono::milliseconds) override {
        moved = 0;
        return PipeStatus::NoDevice;
    }
    PipeStatus cancelRequest(uint32_t) override { return PipeStatus::NoDevice; }
    PipeStatus getDeviceStatus(uint16_t&, bool&) override { return PipeStatus::NoDevice; }
    PipeStatus deviceReset() override { return PipeStatus::NoDevice; }
    PipeStatus clearHalt() override { return PipeStatus::NoDevice; }
};

class UsbCameraDevice : public CameraDevice, public std::enable_shared_from_this<UsbCameraDevice> {
public:
    UsbCameraDevice(libusb_device* device, const StillImageInterface& interface, uint16_t vendor,
                    uint16_t product, orvel::RunLoop& mainLoop, Limits limits)
        : device_(libusb_ref_device(device)),
          interface_(interface),
          vendor_(vendor),
          product_(product),
          mainLoop_(mainLoop),
          limits_(limits) {}
    ~UsbCameraDevice() override { libusb_unref_device(device_); }

    libusb_device* usbDevice() const { return device_; }
    unsigned deviceType() const override { return kCameraType; }
    bool hasOpenSession() const override {
        orvel::MutexLock lock(mutex_);
        return session_ && session_->isOpen();
    }
    // Opens the interface and the PTP session on the calling thread (every step is bounded) and
    // reports the outcome on the main thread. A session that did not open is dropped, so that the
    // next request opens the device afresh (its node may have become usable since).
    void requestOpenSession() override {
        const std::shared_ptr<PtpUsbSession> opening = session();
        const bool opened = opening->openSession();
        if (!opened) {
            orvel::MutexLock lock(mutex_);
            if (session_ == opening) session_.reset();
        }
        std::weak_ptr<UsbCameraDevice> weak = weak_from_this();
        mainLoop_.perform([weak, opened] {
            if (auto self = weak.lock())
                if (CameraBrowserDelegate* delegate = self->delegate())
                    delegate->didOpenSession(*self, opened ? 0 : 1);
        });
    }
    void requestCloseSession() override {
        std::shared_ptr<PtpUsbSession> session;
        {
            orvel::MutexLock lock(mutex_);
            session = std::move(session_);
        }
        // The interface is released when the last camera object over the session goes.
        if (session) session->closeSession();
    }
    // The device was unplugged: its session ends without a word to it. A camera object still over
    // the session sees its transfers fail, and the interface goes with the last of them.
    void disconnect() {
        orvel::MutexLock lock(mutex_);
        session_.reset();
    }
    uint16_t usbVendorId() const override { return vendor_; }
    uint16_t usbProductId() const override { return product_; }
    void setDelegate(CameraBrowserDelegate* delegate) override {
        orvel::MutexLock lock(mutex_);
        delegate_ = delegate;
    }
    std::unique_ptr<ICamera> makeCamera() override { return std::make_unique<UsbCamera>(session()); }

private:
    CameraBrowserDelegate* delegate() const {
        orvel::MutexLock lock(mutex_);
        return delegate_;
    }
    // The device's session, made (the interface claimed) when there is none yet. When the device
    // cannot be opened, a session over a closed pipe that is not kept: every transaction fails,
    // and the next call tries to open the device again.
    std::shared_ptr<PtpUsbSession> session() {
        orvel::MutexLock lock(mutex_);
        if (session_) return session_;
        std::unique_ptr<UsbPipe> pipe = LibusbPipe::open(device_, interface_);
        if (!pipe) return std::make_shared<PtpUsbSession>(std::make_unique<ClosedPipe>(), limits_);
        session_ = std::make_shared<PtpUsbSession>(std::move(pipe), limits_);
        return session_;
    }

    libusb_device* device_;
    StillImageInterface interface_;
    uint16_t vendor_, product_;
    orvel::RunLoop& mainLoop_;
    Limits limits_;
    mutable orvel::Mutex mutex_;
    CameraBrowserDelegate* delegate_ ORVEL_GUARDED_BY(mutex_) = nullptr;
    std::shared_ptr<PtpUsbSession> session_ ORVEL_GUARDED_BY(mutex_);
};

UsbCameraDevice& usbDeviceOf(CameraDevice& device) { return static_cast<UsbCameraDevice&>(device); }

// libusb waits this long for an event before it looks again; nothing else wakes the thread.
constexpr timeval kEventWait{24 * 3600, 0};

}  // namespace

UsbCameraBrowser::UsbCameraBrowser(orvel::RunLoop& mainLoop, uint16_t vendorId,
                                   std::vector<uint16_t> productIds, Limits limits)
    : mainLoop_(mainLoop), vendorId_(vendorId), productIds_(std::move(productIds)), limits_(limits) {}

UsbCameraBrowser::~UsbCameraBrowser() {
    // A report running on the main loop ends before anything here goes.
    liveness_.end();
    stopWatching();
    {
        orvel::MutexLock lock(mutex_);
        devices_.clear();
    }
    if (context_) libusb_exit(context_);
}

void UsbCameraBrowser::setDelegate(CameraBrowserDelegate* delegate) {
    orvel::MutexLock lock(mutex_);
    delegate_ = delegate;
}

std::shared_ptr<CameraDevice> UsbCameraBrowser::cameraFor(libusb_device* device) {
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS) return nullptr;
    const bool listed = descriptor.idVendor == vendorId_ &&
                        std::count(productIds_.begin(), productIds_.end(), descriptor.idProduct) > 0;
    const auto interface = findStillImageInterface(device, listed);
    if (!interface) return nullptr;
    return std::make_shared<UsbCameraDevice>(device, *interface, descriptor.idVendor, descriptor.idProduct,
                                             mainLoop_, limits_);
}

bool UsbCameraBrowser::keep(const std::shared_ptr<CameraDevice>& device) {
    orvel::MutexLock lock(mutex_);
    libusb_device* usb = usbDeviceOf(*device).usbDevice();
    for (const auto& known : devices_)
        if (usbDeviceOf(*known).usbDevice() == usb) return false;
    devices_.push_back(device);
    return true;
}

void UsbCameraBrowser::report(std::function<void(CameraBrowserDelegate&)> report) {
    mainLoop_.perform(liveness_, [this, report = std::move(report)] {
        CameraBrowserDelegate* delegate = nullptr;
        {
            orvel::MutexLock lock(mutex_);
            delegate = delegate_;
        }
        if (delegate) report(*delegate);
    });
}

void UsbCameraBrowser::arrived(libusb_device* device) {
    std::shared_ptr<CameraDevice> camera = cameraFor(device);
    if (!camera || !keep(camera)) return;
    report([camera](CameraBrowserDelegate& delegate) { delegate.didAddDevice(*camera, false); });
}

void UsbCameraBrowser::left(libusb_device* device) {
    std::shared_ptr<CameraDevice> gone;
    {
        orvel::MutexLock lock(mutex_);
        const auto found = std::find_if(devices_.begin(), devices_.end(), [&](const auto& known) {
            return usbDeviceOf(*known).usbDevice() == device;
        });
        if (found == devices_.end()) return;
        gone = *found;
        devices_.erase(found);
    }
    usbDeviceOf(*gone).disconnect();
    report([gone](CameraBrowserDelegate& delegate) { delegate.didRemoveDevice(*gone, false); });
}

void UsbCameraBrowser::watch() {
    if (events_.joinable() || !libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) return;
    const auto onEvent = [](libusb_context*, libusb_device* device, libusb_hotplug_event event,
                            void* self) -> int {
        auto& browser = *static_cast<UsbCameraBrowser*>(self);
        if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED)
            browser.arrived(device);
        else
            browser.left(device);
        return 0;  // stays registered
    };
    const int registered = libusb_hotplug_register_callback(
        context_,
        static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                          LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
        static_cast<libusb_hotplug_flag>(0), LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
        LIBUSB_HOTPLUG_MATCH_ANY, onEvent, this, &hotplug_);
    if (registered != LIBUSB_SUCCESS) return;
    stopEvents_.reset();
    events_ = std::thread([this] {
        while (!stopEvents_.stopRequested()) {
            timeval wait = kEventWait;
            libusb_handle_events_timeout_completed(context_, &wait, nullptr);
        }
    });
}

void UsbCameraBrowser::stopWatching() {
    if (!events_.joinable()) return;
    stopEvents_.requestStop();
    libusb_hotplug_deregister_callback(context_, hotplug_);
    hotplug_ = 0;
    libusb_interrupt_event_handler(context_);
    events_.join();
}

void UsbCameraBrowser::start() {
    if (!context_ && libusb_init(&context_) != LIBUSB_SUCCESS) context_ = nullptr;
    std::vector<std::shared_ptr<CameraDevice>> found;
    if (context_) {
        // Watched before the list is taken, so that a camera plugged in between is not missed;
        // one seen both ways is kept once.
        watch();
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context_, &list);
        for (ssize_t i = 0; i < count; ++i)
            if (std::shared_ptr<CameraDevice> camera = cameraFor(list[i])) keep(camera);
        if (count >= 0) libusb_free_device_list(list, 1);
        orvel::MutexLock lock(mutex_);
        found = devices_;
    }
    report([found](CameraBrowserDelegate& delegate) {
        for (size_t i = 0; i < found.size(); ++i) delegate.didAddDevice(*found[i], i + 1 < found.size());
        delegate.didEnumerateLocalDevices();
    });
}

void UsbCameraBrowser::stop() {
    stopWatching();
    orvel::MutexLock lock(mutex_);
    delegate_ = nullptr;
}

std::vector<std::shared_ptr<CameraDevice>> UsbCameraBrowser::devices() const {
    orvel::MutexLock lock(mutex_);
    return devices_;
}

}  // namespace lumetra::usb
