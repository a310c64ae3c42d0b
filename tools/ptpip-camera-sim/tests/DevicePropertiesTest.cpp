/*
 * Drives a Camera in-process, without sockets, to check how device properties are given at start,
 * listed, described, read, set and reset. A test calls start() with CODE=VALUE specs, which opens
 * a session, and then sends operations through ask(). Changes are observed twice, in the value
 * read back and in the events taken from the camera. The last test needs no camera and checks the
 * parsing of the specs alone.
 */
#include "DeviceProperties.h"

#include <gtest/gtest.h>

#include <array>

#include "Camera.h"
#include "DatasetReader.h"

using namespace camsim;

namespace {

// Builds the expected bytes by hand, so the values are not checked against the simulator's own
// writer. The count is one byte and includes the zero unit: a 15-character date gives 16 and 33
// bytes in all. Text must stay within 254 units for the count to fit.
std::vector<uint8_t> ptpString(const std::u16string& text) {
    std::vector<uint8_t> out{uint8_t(text.size() + 1)};
    for (char16_t c : text) out.insert(out.end(), {uint8_t(c), uint8_t(c >> 8)});
    out.insert(out.end(), {0, 0});
    return out;
}

// The camera is optional because it can only be built once a test has chosen its properties. The
// fault plan is declared before it and so outlives it; a fault added after start() still takes
// effect.
struct SimProperties : testing::Test {
    FaultPlan faults;
    std::optional<Camera> camera;

    // The assertion inside leaves only this function, not the test that called it, and then no
    // camera exists.
    void start(std::vector<std::string> specs) {
        DeviceProperties properties;
        for (const std::string& spec : specs) {
            std::string error;
            ASSERT_TRUE(properties.add(spec, error)) << error;
        }
        camera.emplace(ObjectTree(), DeviceIdentity{"Orvel", "Cam", "1.0", "S"}, faults, Card{},
                       std::move(properties));
        // The connection is announced before the session is opened, as operations arrive over a
        // connection.
        camera->connectionOpened();
        ask(kOpOpenSession, {1});
    }
    Reply ask(uint16_t code, std::vector<uint32_t> params = {}, std::vector<uint8_t> dataOut = {}) {
        OperationRecord record;
        // Setting a value is the one operation here that sends data to the camera, so it alone
        // needs the data-out phase.
        const uint32_t phase =
            code == kOpSetDevicePropValue ? ptpip::kDataPhaseOut : ptpip::kDataPhaseNoneOrIn;
        return camera->handle({phase, code, 7, std::move(params)}, record, dataOut);
    }
    // DeviceInfo's operations, events and properties.
    std::array<std::vector<uint16_t>, 3> listedInDeviceInfo() {
        const Reply info = ask(kOpGetDeviceInfo);
        DatasetReader r{*info.dataset};
        // Skips the version and the vendor extension's number and version, 8 bytes; the string and
        // the functional mode follow. The three arrays must then be read in this order.
        r.pos = 2 + 4 + 2;
        r.string();
        r.u16();
        auto operations = r.arrayU16();
        auto events = r.arrayU16();
        return {operations, events, r.arrayU16()};
    }
};

}  // namespace

TEST_F(SimProperties, ValuesGivenAtStartAreListedAndRead) {
    start({"0x5005=4", "0x5001=0", "0x5011=20140302T090507", "0x5003=640x480"});
    const auto [operations, events, properties] = listedInDeviceInfo();
    // The codes come back in ascending order, not in the order they were given.
    EXPECT_EQ(properties, (std::vector<uint16_t>{0x5001, 0x5003, 0x5005, 0x5011}));
    for (uint16_t op : {0x1014, 0x1015, 0x1016, 0x1017})
        EXPECT_NE(std::find(operations.begin(), operations.end(), op), operations.end()) << op;
    EXPECT_NE(std::find(events.begin(), events.end(), kEventDevicePropChanged), events.end());

    // The width follows the property's type: 0x5005 has 16 bits and gives two bytes, lowest first,
    // while 0x5001 has 8 bits and gives one.
    EXPECT_EQ(*ask(kOpGetDevicePropValue, {0x5005}).dataset, (std::vector<uint8_t>{4, 0}));
    EXPECT_EQ(*ask(kOpGetDevicePropValue, {0x5001}).dataset, std::vector<uint8_t>{0});
    EXPECT_EQ(*ask(kOpGetDevicePropValue, {0x5011}).dataset, ptpString(u"20140302T090507"));
    EXPECT_EQ(ask(kOpGetDevicePropValue, {0x500A}).code, kRspDevicePropNotSupported) << "not listed";
    EXPECT_EQ(ask(kOpGetDevicePropValue, {0x15005}).code, kRspDevicePropNotSupported) << "beyond 16 bits";

    // After code, type and the settable flag come the default and the current value. Both are 4
    // because nothing has been set yet.
    const Reply desc = ask(kOpGetDevicePropDesc, {0x5005});
    DatasetReader d{*desc.dataset};
    EXPECT_EQ(d.u16(), 0x5005);
    EXPECT_EQ(d.u16(), kTypeUint16);
    EXPECT_EQ(d.u8(), 1) << "white balance may be set";
    EXPECT_EQ(d.u16(), 4);
    EXPECT_EQ(d.u16(), 4);
    EXPECT_EQ(d.u8(), 0) << "no form";
    EXPECT_TRUE(d.atEnd());
}

TEST_F(SimProperties, ACameraWithoutPropertiesOffersNoPropertyOperations) {
    start({});
    const auto [operations, events, properties] = listedInDeviceInfo();
    EXPECT_TRUE(properties.empty());
    EXPECT_EQ(std::find(operations.begin(), operations.end(), 0x1015), operations.end());
    // The operation itself is refused here, where a camera with other properties would answer that
    // the property is not supported.
    EXPECT_EQ(ask(kOpGetDevicePropValue, {0x5011}).code, kRspOperationNotSupported);
}

TEST_F(SimProperties, SetAndResetTakeWholeValuesOfTheSettableOnesAndAnnounceTheChange) {
    start({"0x5005=4", "0x5011=20140302T090507", "0x5001=50"});
    // Drops whatever start() left queued, so that the loop counts only the events of its own
    // writes.
    camera->takeEvents();
    const auto clock = ptpString(u"20261217T101500");
    // The bytes are the raw data-out phase. In the malformed strings, count 16 promises 32 bytes
    // where two follow, and count 1 covers a unit that is '2' instead of zero.
    struct Case {
        const char* what;
        uint32_t code;
        std::vector<uint8_t> bytes;
        uint16_t response;
    } cases[] = {
        {"clock", 0x5011, clock, kRspOk},
        {"white balance", 0x5005, {2, 0}, kRspOk},
        {"battery is read-only", 0x5001, {9}, 0x200F},
        {"not listed", 0x500A, {1, 0}, kRspDevicePropNotSupported},
        {"value short of its type", 0x5005, {2}, 0x201B},
        {"value longer than its type", 0x5005, {2, 0, 0}, 0x201B},
        {"string count beyond its bytes", 0x5011, {16, '2', 0}, 0x201B},
        {"string without its zero unit", 0x5011, {1, '2', 0}, 0x201B},
        {"empty", 0x5011, {}, 0x201B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read before the write, so that a refused write can be shown to leave the value as it
        // was. For the unlisted code both reads are refused alike.
        const auto before = ask(kOpGetDevicePropValue, {c.code}).dataset;
        EXPECT_EQ(ask(kOpSetDevicePropValue, {c.code}, c.bytes).code, c.response);
        // Taken after every write, which empties the queue for the next case.
        const auto events = camera->takeEvents();
        if (c.response == kRspOk) {
            EXPECT_EQ(*ask(kOpGetDevicePropValue, {c.code}).dataset, c.bytes);
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].code, kEventDevicePropChanged);
            EXPECT_EQ(events[0].params, std::vector<uint32_t>{c.code});
        } else {
            EXPECT_EQ(ask(kOpGetDevicePropValue, {c.code}).dataset, before) << "unchanged";
            EXPECT_TRUE(events.empty());
        }
    }
    EXPECT_EQ(ask(kOpSetDevicePropValue, {0x5005}, {}).code, 0x201B);
    // The first case moved the clock to 2026, so getting the 2014 date back shows that reset
    // returns to the value given at start.
    EXPECT_EQ(ask(kOpResetDevicePropValue, {0x5011}).code, kRspOk);
    EXPECT_EQ(*ask(kOpGetDevicePropValue, {0x5011}).dataset, ptpString(u"20140302T090507"));
    EXPECT_EQ(ask(kOpResetDevicePropValue, {0x5001}).code, 0x200F);
}

TEST_F(SimProperties, AShortValueFaultCutsTheNextReadOfItsPropertyOnce) {
    start({"0x5005=4", "0x5001=80"});
    // The fault names its property: reading 0x5001 neither triggers it nor uses it up. The next
    // read of 0x5005 loses its second byte, {4, 0} becoming {4}, and the one after is whole again.
    faults.add({FaultKind::PropertyShort, 0, 0x5005});
    EXPECT_EQ(*ask(kOpGetDevicePropValue, {0x5001}).dataset, std::vector<uint8_t>{80}) << "another property";
    EXPECT_EQ(*ask(kOpGetDevicePropValue, {0x5005}).dataset, std::vector<uint8_t>{4});
    EXPECT_EQ(*ask(kOpGetDevicePropValue, {0x5005}).dataset, (std::vector<uint8_t>{4, 0}));
}

TEST(SimPropertySpecs, RefusesCodesAndValuesOutsideTheirRange) {
    // The numbers lie one step outside their types: 65536 for 16 bits, 256 for 8 bits, and -1. A
    // spec without an equals sign or without a code fails on its code.
    const struct {
        const char* spec;
        const char* message;
    } cases[] = {
        {"0x5002=1", "CODE one of"},
        {"5005", "CODE one of"},
        {"=4", "CODE one of"},
        {"0x5005=65536", "a number from 0 to 65535"},
        {"0x5001=256", "a number from 0 to 255"},
        {"0x5005=-1", "a number from 0 to 65535"},
        {"0x5005=", "a number from 0 to 65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        DeviceProperties properties;
        std::string error;
        EXPECT_FALSE(properties.add(c.spec, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // A refused spec must leave nothing behind, not even the code without a value.
        EXPECT_TRUE(properties.empty());
    }
    DeviceProperties properties;
    std::string error;
    // A PTP string counts up to 255 units with its terminator, so 254 characters are the longest
    // value.
    EXPECT_FALSE(properties.add("0x5003=" + std::string(255, 'x'), error)) << "beyond a PTP string";
    EXPECT_TRUE(properties.add("0x5003=" + std::string(254, 'x'), error)) << error;
    EXPECT_TRUE(properties.add("5005=0x8001", error)) << "the code is hexadecimal with or without 0x";
}
