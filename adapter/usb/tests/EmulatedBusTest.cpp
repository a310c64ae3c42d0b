// The libusb browser on an emulated USB bus (umockdev): which attached devices it takes for
// cameras. The test runs itself again under umockdev's wrapper, which emulates the bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "AdapterUsb/UsbCameraBrowser.h"
#include "EmulatedBus.h"
#include "orvel/run_loop.h"

using namespace lumetra;
using lumetra::usb::emulated::addDevice;

namespace {

struct Recorder : CameraBrowserDelegate {
    std::vector<std::pair<uint16_t, uint16_t>> added;
    bool enumerated = false;
    void didAddDevice(CameraDevice& device, bool) override {
        added.emplace_back(device.usbVendorId(), device.usbProductId());
    }
    void didRemoveDevice(CameraDevice&, bool) override {}
    void didEnumerateLocalDevices() override { enumerated = true; }
    void didOpenSession(CameraDevice&, int) override {}
};

}  // namespace

TEST(UsbBrowserOnEmulatedBus, TakesStillImageDevicesAndTheMakersListedOnes) {
    if (!usb::emulated::underUmockdev()) return;
    UMockdevTestbed* bed = umockdev_testbed_new();
    addDevice(bed, 2, 0x04A9, 0x3218, {6, 1, 1, true});        // any maker's still-image camera
    addDevice(bed, 3, 0x04B0, 0x0111, {0xFF, 0, 0, true});     // the maker's listed camera, vendor class
    addDevice(bed, 4, 0x04B0, 0x0999, {0xFF, 0, 0, true});     // the maker's, not listed
    addDevice(bed, 5, 0x046D, 0xC077, {3, 1, 2, false});       // a mouse

    Recorder recorder;
    usb::UsbCameraBrowser browser(orvel::RunLoop::main(), 0x04B0, {0x0111});
    browser.setDelegate(&recorder);
    browser.start();
    ASSERT_TRUE(orvel::RunLoop::main().runUntil([&] { return recorder.enumerated; }, std::chrono::seconds(20)));
    std::sort(recorder.added.begin(), recorder.added.end());
    const std::vector<std::pair<uint16_t, uint16_t>> expected = {{0x04A9, 0x3218}, {0x04B0, 0x0111}};
    EXPECT_EQ(recorder.added, expected);
    EXPECT_EQ(browser.devices().size(), 2u);
    browser.stop();
    g_object_unref(bed);
}
