// The libusb browser on an emulated USB bus (umockdev): which attached devices it takes for
// cameras. The test runs itself again under umockdev's wrapper, which emulates the bus.
#include <gtest/gtest.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "AdapterUsb/UsbCameraBrowser.h"
#include "orvel/run_loop.h"

using namespace lumetra;

namespace {

struct Interface {
    uint8_t cls, subclass, protocol;
    bool bulk;  // bulk-in, bulk-out and interrupt-in; else one interrupt-in endpoint
};

// The sysfs "descriptors" file: the device descriptor, then the one configuration.
std::vector<uint8_t> descriptors(uint16_t vendor, uint16_t product, Interface i) {
    std::vector<uint8_t> d = {18, 1, 0x00, 0x02, 0, 0, 0, 64, uint8_t(vendor), uint8_t(vendor >> 8), uint8_t(product),
                              uint8_t(product >> 8), 0x00, 0x01, 0, 0, 0, 1};
    const std::vector<uint8_t> bulkEndpoints = {7, 5, 0x81, 2, 0x00, 0x02, 0, 7, 5, 0x02, 2, 0x00, 0x02, 0,
                                                7, 5, 0x83, 3, 0x08, 0x00, 8};
    const std::vector<uint8_t> interruptEndpoint = {7, 5, 0x81, 3, 0x08, 0x00, 8};
    const std::vector<uint8_t>& endpoints = i.bulk ? bulkEndpoints : interruptEndpoint;
    const uint16_t total = uint16_t(9 + 9 + endpoints.size());
    d.insert(d.end(), {9, 2, uint8_t(total), uint8_t(total >> 8), 1, 1, 0, 0xC0, 50});
    d.insert(d.end(), {9, 4, 0, 0, uint8_t(endpoints.size() / 7), i.cls, i.subclass, i.protocol, 0});
    d.insert(d.end(), endpoints.begin(), endpoints.end());
    return d;
}

void addDevice(UMockdevTestbed* bed, int number, uint16_t vendor, uint16_t product, Interface interface) {
    char name[16], devnum[8], node[32], vid[8], pid[8];
    std::snprintf(name, sizeof name, "1-%d", number);
    std::snprintf(devnum, sizeof devnum, "%d", number);
    char devnumPadded[8];
    std::snprintf(devnumPadded, sizeof devnumPadded, "%03d", number);
    std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", number);
    std::snprintf(vid, sizeof vid, "%04x", vendor);
    std::snprintf(pid, sizeof pid, "%04x", product);
    gchar* path = umockdev_testbed_add_device(bed, "usb", name, nullptr, "busnum", "1", "devnum", devnum, "speed",
                                              "480", "bConfigurationValue", "1", "idVendor", vid, "idProduct", pid,
                                              nullptr, "DEVTYPE", "usb_device", "DEVNAME", node, "BUSNUM", "001",
                                              "DEVNUM", devnumPadded,
                                              nullptr);
    ASSERT_NE(path, nullptr);
    std::vector<uint8_t> bytes = descriptors(vendor, product, interface);
    umockdev_testbed_set_attribute_binary(bed, path, "descriptors", bytes.data(), int(bytes.size()));
    g_free(path);
}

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
    const char* preload = std::getenv("LD_PRELOAD");
    if (!preload || !std::strstr(preload, "libumockdev-preload")) {
        const std::string self = "umockdev-wrapper /proc/" + std::to_string(::getpid()) +
                                 "/exe --gtest_filter=UsbBrowserOnEmulatedBus.*";
        ASSERT_EQ(std::system(self.c_str()), 0) << "the run under umockdev-wrapper failed";
        return;
    }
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
