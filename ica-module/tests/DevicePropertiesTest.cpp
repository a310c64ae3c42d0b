// Device properties: their texts, the dictionaries the host is given, and the camera's clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ModuleFixture.h"
#include "PropertyValues.h"

namespace kavrel {
namespace {

// Low byte first, as PTP sends it: 0x8001 becomes 01 80.
std::vector<uint8_t> U16Value(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

std::vector<uint8_t> StringValue(const std::u16string& text) {
    return test::DatasetBuilder().String(text).bytes;
}

// Brings up a camera with chosen operations and properties and hands the test its handler. Open
// returns null when no device appears, so a test must assert the pointer before using it. The
// property values go into the camera before Open is called.
class DeviceProperties : public test::ModuleFixture {
protected:
    // A camera listing `properties`, opened; its handler.
    CPTPHandler* Open(const std::vector<uint16_t>& operations, const std::vector<uint16_t>& listed) {
        camera.SetDeviceInfo(operations, u"Cam", listed);
        const ICAObjectInfo* device = OpenCamera();
        if (!device) return nullptr;
        deviceObject = device->icaObject;
        return static_cast<PTPPrivInfo*>(device->privateData)->handler;
    }
    // Lets a test ask the host about the device by its object; it stays 0 until Open has found
    // one.
    ICAObject deviceObject = 0;
};

TEST_F(DeviceProperties, TextsNameTheValuesTheCameraSends) {
    struct Case {
        const char* what;
        uint16_t property;
        std::vector<uint8_t> value;
        std::string text;
    };
    const std::string longText(300, 'x');
    // The value 0x0101 would be called Manual if its low byte alone were read. Value 3 is one past
    // the three names of 0x501C. The lone byte 2 for 0x500A is too short for 16 bits, so the text
    // must be Undefined and not Automatic, the name of value 2. For the battery, zero or no value
    // gives Low and 80 gives Full.
    const Case cases[] = {
        {"daylight", 0x5005, U16Value(4), "Daylight"},
        {"vendor-defined", 0x5005, U16Value(0x8001), "Vendor-defined"},
        {"reserved", 0x5005, U16Value(0x0101), "Reserved"},
        {"beyond a short table", 0x501C, U16Value(3), "Reserved"},
        {"last of the longest table", 0x500E, U16Value(7), "Portrait"},
        {"value shorter than its type", 0x500A, {2}, "Undefined"},
        {"battery empty", 0x5001, {0}, "Low"},
        {"battery any other level", 0x5001, {80}, "Full"},
        {"battery without a value", 0x5001, {}, "Low"},
        {"image size", 0x5003, StringValue(u"640x480"), "640x480"},
        {"string as UTF-8", 0x5006, StringValue(u"gain \u00e9"), "gain \u00e9"},
        {"string count beyond the bytes", 0x5003, {10, 'a', 0}, ""},
        {"string without a count", 0x5003, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camera.properties = {{c.property, c.value}};
        CPTPHandler* handler = Open({0x1001, 0x1002, 0x1004, 0x1005, 0x1015}, {c.property});
        ASSERT_TRUE(handler);
        EXPECT_EQ(handler->PropertyText(c.property), c.text);
        EXPECT_EQ(handler->PropertyText(0x500B), std::nullopt) << "a property the camera does not list";
        // The next case opens a camera with another property, so this one has to be closed first.
        host().closeAll();
    }
}

// The two kinds of text react differently to a failed read: a string keeps its last good text,
// while an enumeration loses its name and becomes Undefined.
TEST_F(DeviceProperties, AFailedReadLeavesAStringAndNamesAnEnumerationUndefined) {
    camera.properties = {{0x5003, StringValue(u"640x480")}, {0x5005, U16Value(4)}};
    CPTPHandler* handler = Open({0x1001, 0x1002, 0x1004, 0x1005, 0x1015}, {0x5003, 0x5005});
    ASSERT_TRUE(handler);
    // From here on the camera refuses 0x1015, so the getters below fail, and 640x480 can only be
    // the text read during Open. Focus mode is not among the listed properties, and its getter
    // must still report no error.
    camera.Answer(0x1015, [](const PtpiCommand&) {
        test::FakeAnswer a;
        a.response = 0x2002;
        return a;
    });
    EXPECT_EQ(handler->GetDevPropImageSize(), kICAInvalidResponse);
    EXPECT_EQ(handler->PropertyText(0x5003), "640x480");
    EXPECT_EQ(handler->GetDevPropWhiteBalance(), kICAInvalidResponse);
    EXPECT_EQ(handler->PropertyText(0x5005), "Undefined");
    EXPECT_EQ(handler->GetDevPropFocusMode(), kICANoError) << "a text the camera does not have";
}

TEST(PropertyValues, AStringIsReadWithinItsBytesAndCutOnACharacterBoundary) {
    // With the terminating unit the count is 255, the most a count byte can hold. The text takes
    // 508 bytes as UTF-8, and the cut to 255 leaves 127 whole letters, 254 bytes.
    std::u16string units(254, u'\u00e9');  // two bytes each in UTF-8
    std::vector<uint8_t> value = test::DatasetBuilder().String(units).bytes;
    auto text = ParsePropertyString(value.data(), value.size());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 254u) << "255 would split a character";
    // Cut 0 lacks even the count byte; cut 7 holds three of the 255 units the count promises. A
    // partial text must not come back in either case.
    for (size_t cut = 0; cut < 8; ++cut) {
        std::vector<uint8_t> shorter(value.begin(), value.begin() + long(cut));
        EXPECT_FALSE(ParsePropertyString(shorter.data(), shorter.size())) << cut;
    }
}

TEST_F(DeviceProperties, DictionariesCarryTheTextsAndExactlyTheCapabilitiesTheCameraAllows) {
    struct Case {
        std::vector<uint16_t> operations, properties;
        std::vector<uint32_t> capabilities;
    };
    const std::vector<uint16_t> base = {0x1001, 0x1002, 0x1004, 0x1005, 0x1015};
    auto with = [&](std::vector<uint16_t> more) {
        more.insert(more.end(), base.begin(), base.end());
        return more;
    };
    // Operation 0x100B brings del1, and 0x100E together with property 0x5011 brings the other
    // three. The arrays are compared whole, so the order of the codes counts too. Property 0x5005
    // in the last case adds a text but no capability.
    const Case cases[] = {
        {base, {}, {}},
        {with({0x100B}), {}, {ICAFourCC("del1")}},
        {with({0x100E}), {0x5011}, {ICAFourCC("ccni"), ICAFourCC("sclk"), ICAFourCC("rclk")}},
        {with({0x100E, 0x100B}),
         {0x5011, 0x5005},
         {ICAFourCC("del1"), ICAFourCC("ccni"), ICAFourCC("sclk"), ICAFourCC("rclk")}},
    };
    // The camera holds both values in every case; the list given to Open decides which the module
    // takes up.
    camera.properties = {{0x5005, U16Value(4)}, {0x5011, StringValue(u"20140302T090507")}};
    for (const Case& c : cases) {
        CPTPHandler* handler = Open(c.operations, c.properties);
        ASSERT_TRUE(handler);
        orvel::Value::Array expected;
        for (uint32_t code : c.capabilities) expected.emplace_back(int64_t(code));

        orvel::Value::Dictionary device;
        ASSERT_EQ(host().properties(deviceObject, false, device), kICANoError);
        EXPECT_EQ(device.at("capa"), orvel::Value(expected));
        orvel::Value::Dictionary texts;
        // Just the last case lists 0x5005. The others expect an empty dictionary, which must still
        // be present, since at() throws for a missing key.
        if (handler->PropertyText(0x5005)) texts.emplace("White Balance", "Daylight");
        EXPECT_EQ(device.at("device properties"), orvel::Value(texts));

        // Asking with true gives a second form of the dictionary, with location, vendor and
        // product numbers. It carries the same capabilities under two keys, and both must agree.
        orvel::Value::Dictionary entry;
        ASSERT_EQ(host().properties(deviceObject, true, entry), kICANoError);
        EXPECT_EQ(entry.at("locationID"), orvel::Value(int64_t(1)));
        EXPECT_EQ(entry.at("idVendor"), orvel::Value(int64_t(0)));
        EXPECT_EQ(entry.at("idProduct"), orvel::Value(int64_t(0)));
        EXPECT_EQ(entry.at("capa"), orvel::Value(expected));
        EXPECT_EQ(entry.at(kICADeviceCapabilitiesKey), orvel::Value(expected));
        EXPECT_FALSE(entry.count("IORegPath"));
        host().closeAll();
    }
}

TEST_F(DeviceProperties, StandardPropertyDataIsTheHostsAnswer) {
    ASSERT_TRUE(Open({0x1001, 0x1002, 0x1004, 0x1005}, {}));
    char name[16] = {};
    ICAGetPropertyDataPB pb;
    pb.property = ICAFourCC("name");
    pb.dataPtr = name;
    pb.dataSize = sizeof name;
    ASSERT_EQ(host().propertyData(deviceObject, pb), kICANoError);
    // The string is built from actualSize bytes, so the comparison also proves that the size is 3
    // and leaves out a terminator.
    EXPECT_EQ(std::string(name, pb.actualSize), "Cam");
    pb.property = ICAFourCC("zzzz");
    EXPECT_EQ(host().propertyData(deviceObject, pb), kICAParamError);
}

// The missing record gives a different answer for each type: an invalid response for the device
// list, a parameter error for a device, and success for a file. The dictionary is still empty
// after the three calls, so neither the refusals nor the success added an entry.
TEST_F(DeviceProperties, ObjectsWithoutARecordAreRefusedByTheirKind) {
    ICAObjectInfo bare;
    orvel::Value::Dictionary dictionary;
    bare.type = kICADeviceList;
    EXPECT_EQ(_ICD_AddPropertiesToCFDictionary(&bare, &dictionary), kICAInvalidResponse);
    bare.type = kICADevice;
    EXPECT_EQ(_ICD_AddPropertiesToCFDictionary(&bare, &dictionary), kICAParamError);
    bare.type = kICAFile;
    EXPECT_EQ(_ICD_AddPropertiesToCFDictionary(&bare, &dictionary), kICANoError);
    EXPECT_TRUE(dictionary.empty());
    EXPECT_EQ(_ICD_SetPropertyData(&bare, nullptr), kICAParamError);
}

// The local time zone for one test.
class TimeZone {
public:
    // The old value is copied into a string because setenv may invalidate the pointer getenv
    // returned. The tzset call makes the C library take up the new zone.
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // An unset TZ is not the same as an empty one, so a variable that was absent before is removed
    // again instead of being set to an empty text.
    ~TimeZone() {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

// 2014-03-02 08:05:07 UTC: 09:05:07 in Central Europe.
uint32_t MarchSecond2014() { return 1393747507; }

TEST_F(DeviceProperties, TheClockIsSetToLocalTimeAndReadIntoTheMessage) {
    // In the POSIX form the sign counts hours west of Greenwich, so CET-1 is one hour ahead of
    // UTC, and with no summer rule. The object must live to the end of the test, since its
    // destructor puts the old zone back.
    TimeZone zone("CET-1");
    // A fixed clock lets the text be compared exactly: 08:05:07 UTC in this zone is sent as
    // 090507.
    gClockSeconds = MarchSecond2014;
    camera.properties = {{0x5011, StringValue(u"20000101T000000")}};
    CPTPHandler* handler = Open({0x1001, 0x1002, 0x1004, 0x1005, 0x1015, 0x1016}, {0x5011});
    ASSERT_TRUE(handler);
    ASSERT_EQ(handler->SetDevPropDateTime(), kICANoError);
    ASSERT_EQ(camera.written.size(), 1u);
    EXPECT_EQ(camera.written[0].first, 0x1016);
    EXPECT_EQ(camera.written[0].second, StringValue(u"20140302T090507"));
    // One count byte and 16 units of two bytes, for 15 characters and the terminator, make 33.
    EXPECT_EQ(camera.written[0].second.size(), 33u);
    EXPECT_EQ(camera.Commands().back().params[0], 0x5011u);
    EXPECT_EQ(camera.Commands().back().dataOutSize, 33u);

    char text[16];
    // The filler shows whether the refused call wrote anything. Fifteen bytes would hold the
    // characters but not the final zero, so that call must fail before it touches the buffer.
    std::memset(text, '#', sizeof text);
    ICAMessage small{ICAFourCC("rclk"), 0, text, 15, 0};
    EXPECT_EQ(GetDateTime(*handler, small), kICAMemoryFull) << "no room for the terminator";
    EXPECT_EQ(text[0], '#') << "the buffer is left alone";
    ICAMessage room{ICAFourCC("rclk"), 0, text, 16, 0};
    ASSERT_EQ(GetDateTime(*handler, room), kICANoError);
    // The camera began at 20000101T000000, so this text reflects the time set above and not the
    // starting value.
    EXPECT_STREQ(text, "20140302T090507");
    // The size handed back counts the terminator: 15 characters and the zero.
    EXPECT_EQ(room.dataSize, 16u);

    // With 0x1016 now refused by the camera, setting the clock must report the failure to the
    // caller.
    camera.Answer(0x1016, [](const PtpiCommand&) {
        test::FakeAnswer a;
        a.response = 0x2002;
        return a;
    });
    EXPECT_EQ(handler->SetDevPropDateTime(), kICAInvalidResponse);
}

}  // namespace
}  // namespace kavrel
