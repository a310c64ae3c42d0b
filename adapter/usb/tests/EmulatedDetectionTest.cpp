// Camera detection through the session's controller against the libusb browser on an emulated
// bus (umockdev): a camera plugged in after the start is found, and one whose first open failed
// is opened by the next detection.
#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <vector>

#include "Adapter/AdapterController.h"
#include "Adapter/CameraDetection.h"
#include "Adapter/ControllerSignals.h"
#include "Adapter/DeviceInfo.h"
#include "Adapter/ProgramEntry.h"
#include "AdapterUsb/UsbCameraBrowser.h"
#include "EmulatedBus.h"
#include "EmulatedStillImageDevice.h"
#include "orvel/notification_center.h"
#include "orvel/run_loop.h"

using namespace lumetra;
using lumetra::usb::emulated::EmulatedStillImageDevice;

namespace {

// Used for the supported ids, the browser's list and the emulated device alike, so that the three
// agree.
constexpr uint16_t kProduct = 0x0111;

// Only GetDeviceInfo gets a data phase, a default DeviceInfo as write() encodes it; the other
// operations get a default Answer.
EmulatedStillImageDevice::Answer camera(const EmulatedStillImageDevice::Operation& operation) {
    if (operation.code == 0x1001) return {DeviceInfo().write(), 0x2001, false};  // GetDeviceInfo
    return {};
}

}  // namespace

TEST(UsbDetectionOnEmulatedBus, FindsACameraPluggedInLaterAndOpensOneWhoseFirstOpenFailed) {
    if (!usb::emulated::underUmockdev()) return;
    UMockdevTestbed* bed = umockdev_testbed_new();
    // Set through a free function and owned by neither the browser nor the controller, so the test
    // empties it again at the end.
    setSupportedProductIds({kProduct});
    {
        usb::UsbCameraBrowser browser(orvel::RunLoop::main(), kMakerUsbVendorId, {kProduct});
        orvel::NotificationCenter center;
        AdapterController::Environment environment;
        // The environment takes plain pointers, so the browser and the center are declared before
        // the controller and outlive it.
        environment.browser = &browser;
        environment.center = &center;
        environment.applicationFolder = "/nonexistent";
        AdapterController controller(environment);
        std::vector<SignalPayload> found;
        center.addObserver(signals::kCameraFound, &controller, [&](const orvel::Notification& n) {
            found.push_back(std::any_cast<SignalPayload>(n.userInfo));
        });
        controller.start();
        // Each findCamera has to end in a kCameraFound signal, camera or not: the wait is for one
        // more payload, and its `ok` tells success from failure.
        const auto detect = [&] {
            const size_t before = found.size();
            controller.findCamera(0);
            EXPECT_TRUE(orvel::RunLoop::main().runUntil([&] { return found.size() > before; },
                                                        std::chrono::seconds(20)));
            return found.size() > before && found.back().ok == true;
        };

        EXPECT_FALSE(detect()) << "nothing plugged in yet";
        // Plugged in with a node that answers nothing yet: found, but the open fails.
        usb::emulated::addDevice(bed, 2, kMakerUsbVendorId, kProduct, {6, 1, 1, true});
        umockdev_testbed_uevent(bed, "/sys/devices/1-2", "add");
        // Waiting for the browser to list the device means the failure below comes from opening
        // it, not from an empty bus.
        ASSERT_TRUE(orvel::RunLoop::main().runUntil([&] { return browser.devices().size() == 1; },
                                                    std::chrono::seconds(20)));
        EXPECT_FALSE(detect());
        // No new event is sent; the same listed device now has a node that answers.
        EmulatedStillImageDevice answering(camera, {});
        ASSERT_TRUE(answering.attach(bed, usb::emulated::deviceNode(2)));
        EXPECT_TRUE(detect()) << "the next detection opens the camera afresh";
        controller.shutdown();
    }
    setSupportedProductIds({});
    g_object_unref(bed);
}
