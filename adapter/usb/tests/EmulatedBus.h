// An emulated USB bus for the libusb tests (umockdev): devices described as the kernel's sysfs
// shows them, and the test program run again under umockdev's wrapper, which emulates the bus.
#pragma once

#include <gtest/gtest.h>
#include <umockdev.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace lumetra::usb::emulated {

struct Interface {
    uint8_t cls, subclass, protocol;
    bool bulk;  // bulk-in 0x81, bulk-out 0x02 (512-byte packets) and interrupt-in 0x83; else one interrupt-in
};

// The sysfs "descriptors" file: the device descriptor, then the one configuration.
inline std::vector<uint8_t> descriptors(uint16_t vendor, uint16_t product, Interface i) {
    std::vector<uint8_t> d = {18,
                              1,
                              0x00,
                              0x02,
                              0,
                              0,
                              0,
                              64,
                              uint8_t(vendor),
                              uint8_t(vendor >> 8),
                              uint8_t(product),
                              uint8_t(product >> 8),
                              0x00,
                              0x01,
                              0,
                              0,
                              0,
                              1};
    const std::vector<uint8_t> bulkEndpoints = {7,    5,    0x81, 2, 0x00, 0x02, 0, 7,    5,    0x02, 2,
                                                0x00, 0x02, 0,    7, 5,    0x83, 3, 0x08, 0x00, 8};
    const std::vector<uint8_t> interruptEndpoint = {7, 5, 0x81, 3, 0x08, 0x00, 8};
    const std::vector<uint8_t>& endpoints = i.bulk ? bulkEndpoints : interruptEndpoint;
    const uint16_t total = uint16_t(9 + 9 + endpoints.size());
    d.insert(d.end(), {9, 2, uint8_t(total), uint8_t(total >> 8), 1, 1, 0, 0xC0, 50});
    d.insert(d.end(), {9, 4, 0, 0, uint8_t(endpoints.size() / 7), i.cls, i.subclass, i.protocol, 0});
    d.insert(d.end(), endpoints.begin(), endpoints.end());
    return d;
}

// Device `number` on bus 1; its node is /dev/bus/usb/001/<number, three digits>.
inline std::string deviceNode(int number) {
    char node[32];
    std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", number);
    return node;
}

// Adds device `number` on bus 1 with its sysfs attributes and its device node, which the emulated
// device answers when an ioctl handler is attached to it.
inline void addDevice(UMockdevTestbed* bed, int number, uint16_t vendor, uint16_t product,
                      Interface interface) {
    char ids[128];
    std::snprintf(ids, sizeof ids,
                  "A: busnum=1\nA: devnum=%d\nA: idVendor=%04x\nA: idProduct=%04x\nA: dev=189:%d\n", number,
                  vendor, product, number - 1);
    const std::string node = deviceNode(number);
    std::string record = "P: /devices/1-" + std::to_string(number) + "\nN: " + node.substr(5) +
                         "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DEVNAME=" + node +
                         "\nE: BUSNUM=001\nE: DEVNUM=" + node.substr(node.size() - 3) +
                         "\nA: speed=480\nA: bConfigurationValue=1\n" + ids + "H: descriptors=";
    for (uint8_t byte : descriptors(vendor, product, interface)) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", byte);
        record += pair;
    }
    record += "\n";
    GError* error = nullptr;
    EXPECT_TRUE(umockdev_testbed_add_from_string(bed, record.c_str(), &error))
        << (error ? error->message : "");
    if (error) g_error_free(error);
}

// True inside umockdev's wrapper. Outside it, runs the current test case again under the
// wrapper and checks that it passed; the caller then returns.
inline bool underUmockdev() {
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload && std::strstr(preload, "libumockdev-preload")) return true;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string self = "umockdev-wrapper /proc/" + std::to_string(::getpid()) +
                             "/exe --gtest_filter=" + test->test_suite_name() + "." + test->name();
    EXPECT_EQ(std::system(self.c_str()), 0) << "the run under umockdev-wrapper failed";
    return false;
}

}  // namespace lumetra::usb::emulated
