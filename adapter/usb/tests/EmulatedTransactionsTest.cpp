// Whole PTP transactions through the real libusb pipe, against a still-image camera that umockdev
// emulates down to its usbdevfs node: libusb submits and reaps the URBs, claims the interface and
// sends the class requests as it would to a camera on the wire.
#include <gtest/gtest.h>
#include <libusb.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AdapterUsb/PtpUsbSession.h"
#include "EmulatedBus.h"
#include "EmulatedStillImageDevice.h"
#include "LibusbPipe.h"

using namespace lumetra;
using namespace lumetra::usb;
using namespace lumetra::usb::emulated;

namespace {

constexpr uint16_t kGetDeviceInfo = 0x1001, kOpenSession = 0x1002, kCloseSession = 0x1003,
                   kGetObjectInfo = 0x1008, kGetObject = 0x1009, kSetDevicePropValue = 0x1016;
constexpr uint16_t kOk = 0x2001, kInvalidObjectHandle = 0x2009;

std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + seed + (i >> 9));
    return bytes;
}

// The camera: a device-info dataset, object 1 larger than one bulk read, a property to set, and a
// stalled pipe for GetObjectInfo.
const std::vector<uint8_t> kDeviceInfo = pattern(300, 1);
const std::vector<uint8_t> kObject = pattern(150000, 2);

EmulatedStillImageDevice::Answer camera(const EmulatedStillImageDevice::Operation& operation) {
    switch (operation.code) {
        case kGetDeviceInfo:
            return {kDeviceInfo, kOk, false};
        case kGetObject:
            if (operation.parameters == std::vector<uint32_t>{1}) return {kObject, kOk, false};
            return {{}, kInvalidObjectHandle, false};
        case kGetObjectInfo:
            return {{}, kOk, true};
        default:
            return {};
    }
}

PTPOperationRequest request(uint16_t code, std::vector<uint32_t> parameters = {}) {
    PTPOperationRequest r;
    r.operationCode = code;
    r.numberOfParameters = uint16_t(parameters.size());
    std::copy(parameters.begin(), parameters.end(), r.parameters.begin());
    return r;
}

uint16_t responseCode(const Transaction& t) {
    const auto response = PTPOperationResponse::fromData(t.response.data(), t.response.size());
    return response ? response->responseCode : 0;
}

std::vector<std::string> startingWith(const std::vector<std::string>& events, const std::string& prefix) {
    std::vector<std::string> kept;
    for (const std::string& e : events)
        if (e.rfind(prefix, 0) == 0) kept.push_back(e);
    return kept;
}

// An emulated bus with the camera as device 2, and a libusb session on it.
class UsbSessionOnEmulatedBus : public ::testing::Test {
protected:
    void SetUp() override {
        outside_ = !underUmockdev();  // the case has run under the wrapper, in a process of its own
        if (outside_) return;
        bed_ = umockdev_testbed_new();
        addDevice(bed_, 2, 0x04A9, 0x3218, {6, 1, 1, true});
        ASSERT_TRUE(device_.attach(bed_, deviceNode(2)));
        ASSERT_EQ(libusb_init(&context_), LIBUSB_SUCCESS);
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context_, &list);
        ASSERT_GT(count, 0);
        for (ssize_t i = 0; i < count && !pipe_; ++i) {
            if (libusb_get_bus_number(list[i]) != 1 || libusb_get_device_address(list[i]) != 2) continue;
            const auto interface = findStillImageInterface(list[i], false);
            ASSERT_TRUE(interface);
            std::string error;
            pipe_ = LibusbPipe::open(list[i], *interface, &error);
            EXPECT_TRUE(pipe_) << error;
        }
        libusb_free_device_list(list, 1);
        ASSERT_TRUE(pipe_);
        EXPECT_EQ(pipe_->maxPacketSize(), 512u);
        session_ = std::make_unique<PtpUsbSession>(std::move(pipe_));
    }
    void TearDown() override {
        session_.reset();  // the pipe releases the interface and closes the device
        if (context_) libusb_exit(context_);
        if (bed_) g_object_unref(bed_);
    }

    bool outside_ = false;
    EmulatedStillImageDevice device_{camera, {kSetDevicePropValue}};
    UMockdevTestbed* bed_ = nullptr;
    libusb_context* context_ = nullptr;
    std::unique_ptr<LibusbPipe> pipe_;
    std::unique_ptr<PtpUsbSession> session_;
};

}  // namespace

TEST_F(UsbSessionOnEmulatedBus, RunsTransactionsOfEveryShapeThroughLibusb) {
    if (outside_) return;
    ASSERT_TRUE(session_->openSession());

    const Transaction info = session_->transact(request(kGetDeviceInfo), PtpUsbSession::DataPhase::In);
    EXPECT_EQ(info.transportError, 0u);
    EXPECT_EQ(responseCode(info), kOk);
    EXPECT_EQ(info.dataIn, kDeviceInfo);

    // Larger than one bulk read of the session: the container comes in over three reads.
    const Transaction object = session_->transact(request(kGetObject, {1}), PtpUsbSession::DataPhase::In);
    EXPECT_EQ(object.transportError, 0u);
    EXPECT_EQ(responseCode(object), kOk);
    EXPECT_EQ(object.dataIn, kObject);

    // 500 bytes of data make a 512-byte container: exactly one packet, so a zero-length packet ends it.
    const std::vector<uint8_t> value = pattern(500, 3);
    const Transaction set =
        session_->transact(request(kSetDevicePropValue, {0x5001}), PtpUsbSession::DataPhase::Out, value);
    EXPECT_EQ(set.transportError, 0u);
    EXPECT_EQ(responseCode(set), kOk);

    // The camera answers at once with an error instead of the data.
    const Transaction missing = session_->transact(request(kGetObject, {77}), PtpUsbSession::DataPhase::In);
    EXPECT_EQ(missing.transportError, 0u);
    EXPECT_EQ(responseCode(missing), kInvalidObjectHandle);
    EXPECT_TRUE(missing.dataIn.empty());

    session_->closeSession();

    const auto operations = device_.operations();
    ASSERT_EQ(operations.size(), 6u);
    const std::vector<std::pair<uint16_t, uint32_t>> expected = {{kOpenSession, 0}, {kGetDeviceInfo, 1},
                                                                 {kGetObject, 2},   {kSetDevicePropValue, 3},
                                                                 {kGetObject, 4},   {kCloseSession, 5}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(operations[i].code, expected[i].first) << i;
        EXPECT_EQ(operations[i].transactionId, expected[i].second) << i;
    }
    EXPECT_EQ(operations[0].parameters, std::vector<uint32_t>{1});
    EXPECT_EQ(operations[3].dataOut, value);
    // Commands of 16 or 12 bytes; the data-out container and its zero-length packet; nothing else.
    const std::vector<std::string> out = {"bulk-out 16",  "bulk-out 12", "bulk-out 16", "bulk-out 16",
                                          "bulk-out 512", "bulk-out 0",  "bulk-out 16", "bulk-out 12"};
    EXPECT_EQ(startingWith(device_.events(), "bulk-out"), out);
    EXPECT_TRUE(startingWith(device_.events(), "control").empty());
}

TEST_F(UsbSessionOnEmulatedBus, AStalledPipeIsRecoveredWithTheClassRequestsAndTheSessionGoesOn) {
    if (outside_) return;
    ASSERT_TRUE(session_->openSession());
    const Transaction stalled =
        session_->transact(request(kGetObjectInfo, {1}), PtpUsbSession::DataPhase::In);
    EXPECT_EQ(stalled.transportError, uint32_t{kTransportStall});
    EXPECT_TRUE(stalled.response.empty());

    // Cancel of transaction 1 (class request 0x64 to interface 0, six bytes), the device's status
    // (0x67, ready), and both bulk endpoints' halts cleared.
    const std::vector<std::string> recovery = {
        "control 0x64 0x0 0x0 6", "cancel 1", "control 0x67 0x0 0x0 32", "clear-halt 0x81", "clear-halt 0x2"};
    std::vector<std::string> seen;
    for (const std::string& e : device_.events())
        if (e.rfind("bulk-out", 0) != 0 && e.rfind("unknown", 0) != 0) seen.push_back(e);
    EXPECT_EQ(seen, recovery);

    const Transaction info = session_->transact(request(kGetDeviceInfo), PtpUsbSession::DataPhase::In);
    EXPECT_EQ(info.transportError, 0u);
    EXPECT_EQ(responseCode(info), kOk);
    EXPECT_EQ(info.dataIn, kDeviceInfo);
}
