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
    UsbCameraDevice(libusb_device* device, const StillImageInterface& interface, uint16_t vendor, uint16_t product,
                    orvel::RunLoop& mainLoop, Limits limits)
        : device_(libusb_ref_device(device)), interface_(interface), vendor_(vendor), product_(product),
          mainLoop_(mainLoop), limits_(limits) {}
    ~UsbCameraDevice() override { libusb_unref_device(device_); }

    unsigned deviceType() const override { return kCameraType; }
    bool hasOpenSession() const override {
        orvel::MutexLock lock(mutex_);
        return session_ && session_->isOpen();
    }
    // Opens the interface and the PTP session on the calling thread (every step is bounded) and
    // reports the outcome on the main thread.
    void requestOpenSession() override {
        const bool opened = session()->openSession();
        std::weak_ptr<UsbCameraDevice> weak = weak_from_this();
        mainLoop_.perform([weak, opened] {
            if (auto self = weak.lock())
                if (CameraBrowserDelegate* delegate = self->delegate()) delegate->didOpenSession(*self, opened ? 0 : 1);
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
    // The device's session, made (the interface claimed) when there is none yet.
    std::shared_ptr<PtpUsbSession> session() {
        orvel::MutexLock lock(mutex_);
        if (!session_) {
            std::unique_ptr<UsbPipe> pipe = LibusbPipe::open(device_, interface_);
            if (!pipe) pipe = std::make_unique<ClosedPipe>();
            session_ = std::make_shared<PtpUsbSession>(std::move(pipe), limits_);
        }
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

}  // namespace

UsbCameraBrowser::UsbCameraBrowser(orvel::RunLoop& mainLoop, uint16_t vendorId, std::vector<uint16_t> productIds,
                                   Limits limits)
    : mainLoop_(mainLoop), vendorId_(vendorId), productIds_(std::move(productIds)), limits_(limits) {}

UsbCameraBrowser::~UsbCameraBrowser() {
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

void UsbCameraBrowser::start() {
    std::vector<std::shared_ptr<CameraDevice>> found;
    if (context_ || libusb_init(&context_) == LIBUSB_SUCCESS) {
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context_, &list);
        for (ssize_t i = 0; i < count; ++i) {
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor(list[i], &descriptor) != LIBUSB_SUCCESS) continue;
            const bool listed = descriptor.idVendor == vendorId_ &&
                                std::count(productIds_.begin(), productIds_.end(), descriptor.idProduct) > 0;
            const auto interface = findStillImageInterface(list[i], listed);
            if (!interface) continue;
            found.push_back(std::make_shared<UsbCameraDevice>(list[i], *interface, descriptor.idVendor,
                                                              descriptor.idProduct, mainLoop_, limits_));
        }
        if (count >= 0) libusb_free_device_list(list, 1);
    } else {
        context_ = nullptr;
    }
    {
        orvel::MutexLock lock(mutex_);
        devices_ = found;
    }
    std::weak_ptr<UsbCameraBrowser*> alive = alive_;
    mainLoop_.perform([alive, found] {
        const auto self = alive.lock();
        if (!self) return;
        UsbCameraBrowser& browser = **self;
        CameraBrowserDelegate* delegate = nullptr;
        {
            orvel::MutexLock lock(browser.mutex_);
            delegate = browser.delegate_;
        }
        if (!delegate) return;
        for (size_t i = 0; i < found.size(); ++i) delegate->didAddDevice(*found[i], i + 1 < found.size());
        delegate->didEnumerateLocalDevices();
    });
}

void UsbCameraBrowser::stop() {
    orvel::MutexLock lock(mutex_);
    delegate_ = nullptr;
}

std::vector<std::shared_ptr<CameraDevice>> UsbCameraBrowser::devices() const {
    orvel::MutexLock lock(mutex_);
    return devices_;
}

}  // namespace lumetra::usb
