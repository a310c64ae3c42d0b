// The libusb browser on an emulated USB bus (umockdev): which attached devices it takes for
// cameras. The test runs itself again under umockdev's wrapper, which emulates the bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "AdapterUsb/UsbCameraBrowser.h"
#include "EmulatedBus.h"
#include "EmulatedStillImageDevice.h"
#include "orvel/run_loop.h"

using namespace lumetra;
using lumetra::usb::emulated::addDevice;

namespace {

// Keeps what the browser and its devices report, so that a test can pump the run loop until a
// count grows or a flag is set. didAddDevice makes the recorder the device's own delegate too, and
// openThroughTheBrowser relies on that to see didOpenSession.
struct Recorder : CameraBrowserDelegate {
    std::vector<std::pair<uint16_t, uint16_t>> added;
    std::vector<std::pair<uint16_t, uint16_t>> removed;
    std::vector<int> openings;  // the error of each session opening reported
    bool enumerated = false;
    void didAddDevice(CameraDevice& device, bool) override {
        device.setDelegate(this);
        added.emplace_back(device.usbVendorId(), device.usbProductId());
    }
    void didRemoveDevice(CameraDevice& device, bool) override {
        removed.emplace_back(device.usbVendorId(), device.usbProductId());
    }
    void didEnumerateLocalDevices() override { enumerated = true; }
    void didOpenSession(CameraDevice&, int error) override { openings.push_back(error); }
};

constexpr auto kLimit = std::chrono::seconds(20);

// The emulated camera's answers: every operation succeeds.
usb::emulated::EmulatedStillImageDevice::Answer answersEverything(
    const usb::emulated::EmulatedStillImageDevice::Operation&) {
    return {};
}

// Asks the device to open its session and waits for the report; the reported error.
int openThroughTheBrowser(CameraDevice& device, Recorder& recorder) {
    // Counted before the request, so a report made inside requestOpenSession itself is seen as new
    // and an earlier opening's entry is not taken for this one.
    const size_t before = recorder.openings.size();
    device.requestOpenSession();
    EXPECT_TRUE(orvel::RunLoop::main().runUntil([&] { return recorder.openings.size() > before; }, kLimit));
    // -1 means no report came within kLimit. A test that expects some non-zero error would accept
    // it, but the EXPECT_TRUE above has failed by then.
    return recorder.openings.size() > before ? recorder.openings.back() : -1;
}

void uevent(UMockdevTestbed* bed, int number, const char* action) {
    umockdev_testbed_uevent(bed, ("/sys/devices/1-" + std::to_string(number)).c_str(), action);
}

}  // namespace

TEST(UsbBrowserOnEmulatedBus, TakesStillImageDevicesAndTheMakersListedOnes) {
    // The body below runs only in the child process that underUmockdev starts; where the wrapper
    // cannot be run, std::system returns non-zero and the test fails instead of being skipped.
    if (!usb::emulated::underUmockdev()) return;
    UMockdevTestbed* bed = umockdev_testbed_new();
    addDevice(bed, 2, 0x04A9, 0x3218, {6, 1, 1, true});     // any maker's still-image camera
    addDevice(bed, 3, 0x04B0, 0x0111, {0xFF, 0, 0, true});  // the maker's listed camera, vendor class
    // Same vendor and interface class as the device above, so taking one and not the other has to
    // come from the browser's list, {0x0111}.
    addDevice(bed, 4, 0x04B0, 0x0999, {0xFF, 0, 0, true});  // the maker's, not listed
    addDevice(bed, 5, 0x046D, 0xC077, {3, 1, 2, false});    // a mouse

    Recorder recorder;
    usb::UsbCameraBrowser browser(orvel::RunLoop::main(), 0x04B0, {0x0111});
    browser.setDelegate(&recorder);
    browser.start();
    ASSERT_TRUE(
        orvel::RunLoop::main().runUntil([&] { return recorder.enumerated; }, std::chrono::seconds(20)));
    // The order of the reports is not under test; sorting puts the pairs in vendor order to match
    // `expected`.
    std::sort(recorder.added.begin(), recorder.added.end());
    const std::vector<std::pair<uint16_t, uint16_t>> expected = {{0x04A9, 0x3218}, {0x04B0, 0x0111}};
    EXPECT_EQ(recorder.added, expected);
    EXPECT_EQ(browser.devices().size(), 2u);
    browser.stop();
    g_object_unref(bed);
}

TEST(UsbBrowserOnEmulatedBus, AFailedOpenIsDroppedAndTheNextOneOpensTheDevice) {
    if (!usb::emulated::underUmockdev()) return;
    UMockdevTestbed* bed = umockdev_testbed_new();
    addDevice(bed, 2, 0x04B0, 0x0111, {6, 1, 1, true});  // its node answers nothing yet
    Recorder recorder;
    usb::UsbCameraBrowser browser(orvel::RunLoop::main(), 0x04B0, {0x0111});
    browser.setDelegate(&recorder);
    browser.start();
    ASSERT_TRUE(orvel::RunLoop::main().runUntil([&] { return recorder.enumerated; }, kLimit));
    ASSERT_EQ(browser.devices().size(), 1u);
    // A plain reference, good only while the browser keeps the device; its last use comes before
    // browser.stop().
    CameraDevice& device = *browser.devices()[0];
    EXPECT_NE(openThroughTheBrowser(device, recorder), 0);
    EXPECT_FALSE(device.hasOpenSession());

    // Gives the same node its answers without a new plug-in event, so the device object whose open
    // just failed has to open.
    usb::emulated::EmulatedStillImageDevice camera(answersEverything, {});
    ASSERT_TRUE(camera.attach(bed, usb::emulated::deviceNode(2)));
    EXPECT_EQ(openThroughTheBrowser(device, recorder), 0);
    EXPECT_TRUE(device.hasOpenSession());
    device.requestCloseSession();
    browser.stop();
    g_object_unref(bed);
}

TEST(UsbBrowserOnEmulatedBus, ACameraPluggedInLaterIsReportedOpenedAndReportedGoneWhenUnplugged) {
    if (!usb::emulated::underUmockdev()) return;
    UMockdevTestbed* bed = umockdev_testbed_new();
    Recorder recorder;
    usb::UsbCameraBrowser browser(orvel::RunLoop::main(), 0x04B0, {0x0111});
    browser.setDelegate(&recorder);
    browser.start();
    ASSERT_TRUE(orvel::RunLoop::main().runUntil([&] { return recorder.enumerated; }, kLimit));
    EXPECT_TRUE(browser.devices().empty());

    const std::pair<uint16_t, uint16_t> ids{0x04B0, 0x0111};
    // The second round plugs the same ids in at the same number, to show that nothing left over
    // from the first gets in the way. The recorder is not cleared, so round 2 waits for two
    // entries.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        usb::emulated::EmulatedStillImageDevice camera(answersEverything, {});
        // The node is created, then given its answers, and only then announced, so a browser that
        // acts on the event meets a camera that responds.
        addDevice(bed, 2, ids.first, ids.second, {0xFF, 0, 0, true});
        ASSERT_TRUE(camera.attach(bed, usb::emulated::deviceNode(2)));
        uevent(bed, 2, "add");
        ASSERT_TRUE(
            orvel::RunLoop::main().runUntil([&] { return recorder.added.size() == size_t(round); }, kLimit));
        EXPECT_EQ(recorder.added.back(), ids);
        ASSERT_EQ(browser.devices().size(), 1u);
        // Shared ownership keeps the object alive after the browser drops it on removal, for the
        // session check at the end of the round.
        const std::shared_ptr<CameraDevice> device = browser.devices()[0];
        EXPECT_EQ(openThroughTheBrowser(*device, recorder), 0);
        EXPECT_TRUE(device->hasOpenSession());

        uevent(bed, 2, "remove");
        umockdev_testbed_remove_device(bed, "/sys/devices/1-2");
        ASSERT_TRUE(orvel::RunLoop::main().runUntil([&] { return recorder.removed.size() == size_t(round); },
                                                    kLimit));
        EXPECT_EQ(recorder.removed.back(), ids);
        EXPECT_TRUE(browser.devices().empty());
        EXPECT_FALSE(device->hasOpenSession()) << "the removed camera's session has ended";
    }
    browser.stop();
    g_object_unref(bed);
}
