#include "Adapter/CameraDetection.h"

#include <algorithm>
#include <chrono>

#include "Adapter/AdapterController.h"
#include "Adapter/ProgramEntry.h"

namespace lumetra {
namespace {

constexpr auto kPollStep = std::chrono::milliseconds(10);

// False when the waits were abandoned before the flag dropped.
template <typename Flag>
bool waitWhile(const CameraDeviceDelegate& delegate, const Flag& flag) {
    while (flag()) {
        if (delegate.waitsAbandoned().waitForStop(kPollStep)) return false;
    }
    return true;
}

bool isSupported(const CameraDevice& device) {
    const auto ids = supportedProductIds();
    return device.usbVendorId() == kMakerUsbVendorId &&
           std::find(ids.begin(), ids.end(), device.usbProductId()) != ids.end();
}

}  // namespace

void CameraDeviceDelegate::start() {
    if (browser_ == nullptr) return;
    if (!started_) {
        browser_->setDelegate(this);
        started_ = true;
    }
    // Raised before the browser starts: its first report may come at once.
    enumerating_ = true;
    browser_->start();
}

void CameraDeviceDelegate::stop() {
    if (browser_ == nullptr || !started_) return;
    browser_->setDelegate(nullptr);
    // The devices report to this object no more: it may go before them.
    for (const std::shared_ptr<CameraDevice>& device : browser_->devices()) device->setDelegate(nullptr);
    browser_->stop();
    started_ = false;
    enumerating_ = false;
}

void CameraDeviceDelegate::deviceOpenSession(CameraDevice& device) {
    processing_ = true;
    device.requestOpenSession();
}

void CameraDeviceDelegate::didAddDevice(CameraDevice& device, bool moreComing) {
    device.setDelegate(this);
    enumerating_ = moreComing;
}

void CameraDeviceDelegate::didRemoveDevice(CameraDevice& device, bool moreGoing) {
    device.setDelegate(nullptr);
    enumerating_ = moreGoing;
}

void DetectQ150Command::run(void*) {
    CameraBrowser* browser = delegate_.browser();
    if (browser == nullptr) return;
    if (!waitWhile(delegate_, [&] { return delegate_.isEnumeratingDevices(); })) return;
    for (const std::shared_ptr<CameraDevice>& device : browser->devices()) {
        if (!(device->deviceType() & CameraDevice::kCameraType)) continue;
        // Only the maker's supported cameras are opened: a foreign device is never touched.
        if (!isSupported(*device)) continue;
        const bool openedHere = !device->hasOpenSession();
        if (openedHere) {
            delegate_.deviceOpenSession(*device);
            if (!waitWhile(delegate_, [&] { return delegate_.isProcessing(); })) return;
        }
        std::unique_ptr<ICamera> candidate = device->makeCamera();
        if (candidate && candidate->readDeviceInfo()) {
            camera = std::make_unique<OpenCamera>(OpenCamera{device, std::move(candidate)});
            return;
        }
        // A camera that cannot describe itself is not used; a session opened for it is closed again.
        if (openedHere && device->hasOpenSession()) delegate_.deviceCloseSession(*device);
    }
}

void DetectQ150Command::complete(void*) { controller_.postFindCameraEvent(this); }

void ReleaseQ150Command::run(void*) {
    if (camera && camera->device && camera->device->hasOpenSession()) {
        delegate_.deviceCloseSession(*camera->device);
        if (camera->camera) camera->camera->close();
    }
    camera.reset();
}

void ReleaseQ150Command::complete(void*) { controller_.postReleaseCameraEvent(this); }

}  // namespace lumetra
