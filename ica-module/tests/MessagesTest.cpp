// Messages to the module: which object and capability each needs, their results, and
// pass-through in both forms with the counts a client gives checked before anything is sent.
#include <gtest/gtest.h>

#include <cstring>

#include "ModuleFixture.h"

namespace kavrel {
namespace {

using test::FakeAnswer;

// Sends messages to the module's callback for an opened fake camera and checks the result, the
// fields written back and whether the camera saw a command. Open must run first: it sets up the
// camera and finds the device and file objects that messages are sent to. Send clears the shared
// message block and calls the callback directly; this completion then adds one to refcon, so
// refcon counts completions. Sent gives the number of commands recorded so far, so a refusal shows
// as a count that did not move. Pass-through tests build their records or containers by hand to
// control each length.
void Completed(ICAObjectSendMessagePB* pb) noexcept { pb->header.refcon += 1; }

class Messages : public test::ModuleFixture {
protected:
    void Open(std::vector<uint16_t> operations, std::vector<uint16_t> properties = {}) {
        // The base list lacks 0x100B, 0x100E and 0x1016, so whether the camera can delete, capture
        // or set a property depends on what the test passes in. The device info must be in place
        // before the camera is opened.
        operations.insert(operations.end(), {0x1001, 0x1002, 0x1004, 0x1005, 0x1007, 0x1008, 0x1015});
        camera.SetDeviceInfo(operations, u"Cam", properties);
        camera.AddObject({1, 0x00010001, 0x3801, 0, u"A.JPG", std::vector<uint8_t>(10, 1), {}, u""});
        device = OpenCamera();
        // A failed assertion returns from Open here, before Child would dereference a null device.
        ASSERT_TRUE(device);
        // The device's first child is the storage, and the storage's first child is the picture
        // added above.
        file = Child(Child(device, 0), 0);
    }
    // Sends a message straight to the module's callback, as the host does, with a completion.
    ICAError Send(const ICAObjectInfo* object, uint32_t type, void* data = nullptr, uint32_t size = 0,
                  uint32_t dataType = 0) {
        // Without this reset, the result and the completion count of the previous message would
        // still be there to be checked.
        last = {};
        last.message = {type, 0, data, size, dataType};
        return _ICD_SendMessage(object, &last, Completed);
    }
    // Opening a camera sends commands too, so tests compare two readings and never use the number
    // by itself.
    size_t Sent() const { return camera.Commands().size(); }

    // Both point at objects the host keeps, so they are good until the device is closed or the
    // object deleted. Each Open sets them again.
    const ICAObjectInfo* device = nullptr;
    const ICAObjectInfo* file = nullptr;
    ICAObjectSendMessagePB last;
};

TEST_F(Messages, EachNeedsItsObjectAndCapabilityAndCompletesOnlyOnSuccess) {
    struct Case {
        const char* what;
        std::vector<uint16_t> operations, properties;
        bool onFile;
        uint32_t type;
        ICAError result;
        // Whether the camera must see at least one command while the message is handled.
        bool transaction;
    };
    // A working row is followed by rows that change one thing: the target object, or the operation
    // or property the camera reports. Capture with 0x100E succeeds on the device, but is refused
    // on the file and refused again when 0x100E is not listed. Setting the clock needs property
    // 0x5011 as well as 0x1016. Yield has a refusal code of its own and, like the other refusals,
    // sends nothing and does not call the completion.
    const Case cases[] = {
        {"capture", {0x100E}, {}, false, ICAFourCC("ccni"), kICANoError, true},
        {"capture sent to a file", {0x100E}, {}, true, ICAFourCC("ccni"), kICAParamError, false},
        {"capture the camera lacks", {}, {}, false, ICAFourCC("ccni"), kICAParamError, false},
        {"delete", {0x100B}, {}, true, ICAFourCC("del1"), kICANoError, true},
        {"delete sent to the device", {0x100B}, {}, false, ICAFourCC("del1"), kICAParamError, false},
        {"delete the camera lacks", {}, {}, true, ICAFourCC("del1"), kICAParamError, false},
        {"set clock", {0x1016}, {0x5011}, false, ICAFourCC("sclk"), kICANoError, true},
        {"set clock without a clock", {0x1016}, {}, false, ICAFourCC("sclk"), kICAParamError, false},
        {"read clock without a clock", {}, {}, false, ICAFourCC("rclk"), kICAParamError, false},
        {"read clock on a file", {}, {0x5011}, true, ICAFourCC("rclk"), kICAParamError, false},
        {"refresh", {}, {}, false, ICAFourCC("rfsh"), kICANoError, true},
        {"refresh sent to a file", {}, {}, true, ICAFourCC("rfsh"), kICAParamError, false},
        {"yield", {}, {}, false, ICAFourCC("yiel"), kICADeviceRefused, false},
        {"unknown type", {}, {}, false, ICAFourCC("what"), kICAParamError, false},
        {"pass without a record", {}, {}, false, ICAFourCC("pass"), kICAParamError, false},
        {"pas2 without a dictionary", {}, {}, false, ICAFourCC("pas2"), kICAParamError, false},
        {"unplug without a path", {}, {}, false, ICAFourCC("unpl"), kICAParamError, false},
    };
    // The fake holds a clock value in each case, so the clock rows are decided by the properties
    // listed in the device info and not by whether a value exists.
    camera.properties = {{0x5011, test::DatasetBuilder().String(u"20140302T090507").bytes}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.operations, c.properties);
        // The number is copied now because a successful delete removes the object that file points
        // to.
        const ICAObject fileNumber = file->icaObject;
        const size_t before = Sent();
        EXPECT_EQ(Send(c.onFile ? file : device, c.type), c.result);
        EXPECT_EQ(Sent() > before, c.transaction);
        // The same code is reported twice in different widths, so the expected value goes through
        // the same casts.
        EXPECT_EQ(last.result, uint32_t(c.result));
        EXPECT_EQ(last.header.err, int16_t(c.result));
        EXPECT_EQ(last.header.refcon, c.result == kICANoError ? 1u : 0u) << "completion only for 0";
        if (c.type == ICAFourCC("del1") && c.result == kICANoError) {
            EXPECT_FALSE(host().object(fileNumber)) << "the deleted file is gone from the host";
        }
        // Closing here lets the next case open location 1 again with its own operations and
        // properties.
        host().closeAll();
    }
    ICAObjectSendMessagePB pb;
    EXPECT_EQ(_ICD_SendMessage(nullptr, &pb, Completed), kICAParamError);
    ICAObjectInfo bare;
    EXPECT_EQ(_ICD_SendMessage(&bare, &pb, Completed), kICAParamError) << "an object without a record";
}

TEST_F(Messages, CaptureOnAFullCardAnswersMemoryFull) {
    Open({0x100E});
    camera.Answer(0x100E, [](const PtpiCommand&) {
        FakeAnswer a;
        // 0x200C is PTP's "store full" response, which capture turns into a code of its own so
        // that a client can tell a full card from other failures.
        a.response = 0x200C;
        return a;
    });
    EXPECT_EQ(Send(device, ICAFourCC("ccni")), kICAMemoryFull);
}

TEST_F(Messages, TheDevicePathFillsOnlyTheRoomGiven) {
    Open({});
    // The path is written as four-byte characters, and the fill pattern shows which elements were
    // left untouched.
    uint32_t chars[4];
    std::fill(std::begin(chars), std::end(chars), 0xABABABAB);
    // Eight bytes hold two characters: the path's first letter and the zero that ends it.
    ASSERT_EQ(Send(device, ICAFourCC("gurl"), chars, 8), kICANoError);
    EXPECT_EQ(chars[0], uint32_t('p')) << "one character";
    EXPECT_EQ(chars[1], 0u) << "and its terminator";
    EXPECT_EQ(chars[2], 0xABABABABu) << "nothing past the data";
    // Three bytes cannot hold even the terminator, so the request is refused.
    EXPECT_EQ(Send(device, ICAFourCC("gurl"), chars, 3), kICAParamError);
}

// A 'pass' record with room for `room` data bytes after it.
struct PassRecord {
    explicit PassRecord(uint32_t room)
        : bytes(sizeof(ICAPTPPassThroughPB) + room, 0), size(uint32_t(kICAPTPPassThroughHeaderSize + room)) {
        // The data size starts out equal to the room; a test lowers or raises it to describe other
        // data.
        record().dataSize = room;
    }
    // The pointer is worked out on each call and stays good as long as bytes is not resized.
    ICAPTPPassThroughPB& record() { return *reinterpret_cast<ICAPTPPassThroughPB*>(bytes.data()); }
    std::vector<uint8_t> bytes;  // room for the whole structure, whatever the message says
    uint32_t size;               // what the message says: the record's header and its room
};

TEST_F(Messages, PassThroughRecordsRunAnyTransactionWithinTheirRoom) {
    Open({});
    PassRecord info(4096);
    info.record().commandCode = 0x1001;
    // The data mode gives the direction: 1 receives data from the camera, 0 sends the record's
    // data to it and 2 has no data phase.
    info.record().dataUsageMode = 1;
    ASSERT_EQ(Send(device, ICAFourCC("pass"), info.bytes.data(), info.size), kICANoError);
    EXPECT_EQ(info.record().resultCode, 0x2001u);
    EXPECT_EQ(camera.Commands().back().opCode, 0x1001);
    // The bytes the module reads itself, and the data size lowered to what arrived.
    const std::vector<uint8_t>& own = camera.DeviceInfoBytes();
    ASSERT_EQ(info.record().dataSize, own.size());
    EXPECT_TRUE(std::equal(own.begin(), own.end(), info.bytes.begin() + long(kICAPTPPassThroughHeaderSize)));

    PassRecord property(8);
    property.record().commandCode = 0x1016;
    property.record().numOfInputParams = 1;
    property.record().params[0] = 0x5011;
    property.record().dataUsageMode = 0;
    // The room is eight bytes but the record announces three, and exactly three must reach the
    // camera.
    property.record().dataSize = 3;
    std::memcpy(property.bytes.data() + kICAPTPPassThroughHeaderSize, "\x01\x00\x00", 3);
    // Emptied first, so that the bytes found afterwards can only come from this transaction.
    camera.properties[0x5011] = {};
    ASSERT_EQ(Send(device, ICAFourCC("pass"), property.bytes.data(), property.size), kICANoError);
    EXPECT_EQ(camera.properties[0x5011], (std::vector<uint8_t>{1, 0, 0})) << "data out written";

    FakeAnswer many;
    // The record has four parameter slots, used for input and output alike, so the count must be
    // lowered from five to four to match what was stored.
    many.params = {1, 2, 3, 4, 5};
    camera.Answer(0x1006, [&](const PtpiCommand&) { return many; });
    PassRecord count(0);
    count.record().commandCode = 0x1006;
    count.record().dataUsageMode = 2;
    ASSERT_EQ(Send(device, ICAFourCC("pass"), count.bytes.data(), count.size), kICANoError);
    EXPECT_EQ(count.record().numOfOutputParams, 4u) << "a response's fifth parameter has no slot";
    EXPECT_EQ(count.record().params[3], 4u);
}

TEST_F(Messages, MalformedPassThroughIsRefusedBeforeAnythingIsSent) {
    Open({});
    // Builds a command container whose stated length and real size can disagree. The length is
    // written with its lowest byte first, so 36 becomes 36, 0, 0, 0; then come type 1 and
    // operation 0x1001, and the rest stays zero.
    auto container = [](uint32_t length, size_t size) {
        orvel::Data bytes(size, 0);
        for (int i = 0; i < 4; ++i) bytes[size_t(i)] = uint8_t(length >> (8 * i));
        // Type and operation take bytes 4 to 7, so a smaller buffer must be left without them.
        if (size >= 8) {
            bytes[4] = 1;
            bytes[6] = 0x01;
            bytes[7] = 0x10;
        }
        return bytes;
    };
    struct Case {
        const char* what;
        std::function<ICAError()> send;
    };
    // Each record breaks a single rule, so a refusal can be put down to that rule. The modes in
    // use are 0 to 2, which makes 3 unknown, and five input parameters are one more than the
    // slots.
    PassRecord tooManyParams(0), badMode(0), dataBeyond(4), cutHeader(0);
    tooManyParams.record().numOfInputParams = 5;
    tooManyParams.record().dataUsageMode = 2;
    badMode.record().dataUsageMode = 3;
    dataBeyond.record().dataSize = 5;  // one byte more than the message holds
    dataBeyond.record().dataUsageMode = 1;
    // The lambdas refer to the records above and run later, in the loop, so the records must stay
    // in scope until then.
    const Case cases[] = {
        {"pass with five input parameters",
         [&] { return Send(device, ICAFourCC("pass"), tooManyParams.bytes.data(), tooManyParams.size); }},
        {"pass with an unknown data mode",
         [&] { return Send(device, ICAFourCC("pass"), badMode.bytes.data(), badMode.size); }},
        {"pass whose data runs past the message",
         [&] { return Send(device, ICAFourCC("pass"), dataBeyond.bytes.data(), dataBeyond.size); }},
        {"pass shorter than its record",
         [&] {
             // The message is one byte too short for the fixed part of the record, although the
             // buffer behind it is large enough.
             return Send(device, ICAFourCC("pass"), cutHeader.bytes.data(),
                         uint32_t(kICAPTPPassThroughHeaderSize - 1));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = Sent();
        EXPECT_EQ(c.send(), kICAParamError);
        EXPECT_EQ(Sent(), before);
    }
    struct Container {
        const char* what;
        orvel::Data bytes;
    };
    // The header takes 12 bytes and up to five parameters of 4 bytes may follow, so 32 is the
    // longest valid length. Six parameters make 12 + 24 = 36, which is refused even though length
    // and size agree.
    const Container containers[] = {
        {"shorter than its header", container(12, 11)},
        {"length below its header", container(8, 12)},
        {"length beyond its data", container(20, 16)},
        {"six parameters", container(36, 36)},
    };
    for (const Container& c : containers) {
        SCOPED_TRACE(c.what);
        orvel::Value::Dictionary dictionary{{"ICPTPCommandBuffer", c.bytes}};
        const size_t before = Sent();
        EXPECT_EQ(Send(device, ICAFourCC("pas2"), &dictionary), kICAParamError);
        EXPECT_EQ(Sent(), before);
        // A refused command must not leave a response that a client could take for the camera's.
        EXPECT_FALSE(dictionary.count("ICPTPResponseBuffer"));
    }
    orvel::Value::Dictionary noCommand;
    EXPECT_EQ(Send(device, ICAFourCC("pas2"), &noCommand), kICAParamError);
}

TEST_F(Messages, DictionaryPassThroughReadsOrWritesByItsDataOut) {
    Open({});
    camera.properties[0x5011] = {};
    // A bare header: length 12, type 1 for a command, operation 0x1001 and transaction number 0.
    orvel::Data getInfo = {12, 0, 0, 0, 1, 0, 0x01, 0x10, 0, 0, 0, 0};
    orvel::Value::Dictionary in{{"ICPTPCommandBuffer", getInfo}, {"ICPTPDataOutBuffer", orvel::Data()}};
    ASSERT_EQ(Send(device, ICAFourCC("pas2"), &in), kICANoError);
    ASSERT_TRUE(in.count("ICPTPDataInBuffer")) << "an empty data-out is a data-in transaction";
    const orvel::Data& info = *in.at("ICPTPDataInBuffer").asData();
    // The device info dataset starts with its standard version, 100, low byte first.
    EXPECT_EQ(info[0], 100);
    // The answer has the same layout with type 3 for a response, and code 0x2001 appears as the
    // bytes 0x01, 0x20.
    EXPECT_EQ(*in.at("ICPTPResponseBuffer").asData(),
              (orvel::Data{12, 0, 0, 0, 3, 0, 0x01, 0x20, 0, 0, 0, 0}));

    // Sixteen bytes are the header and one parameter, 0x5011, naming the property that the
    // data-out bytes are written to.
    orvel::Data setClock = {16, 0, 0, 0, 1, 0, 0x16, 0x10, 0, 0, 0, 0, 0x11, 0x50, 0, 0};
    const orvel::Data clock = test::DatasetBuilder().String(u"20261217T101500").bytes;
    orvel::Value::Dictionary out{{"ICPTPCommandBuffer", setClock}, {"ICPTPDataOutBuffer", clock}};
    ASSERT_EQ(Send(device, ICAFourCC("pas2"), &out), kICANoError);
    EXPECT_EQ(camera.properties[0x5011], clock);
    EXPECT_FALSE(out.count("ICPTPDataInBuffer"));
    EXPECT_TRUE(out.count("ICPTPResponseBuffer"));

    FakeAnswer failing;
    failing.response = 0x2002;
    failing.params = {9};
    camera.Answer(0x1001, [&](const PtpiCommand&) { return failing; });
    orvel::Data withParam = {16, 0, 0, 0, 1, 0, 0x01, 0x10, 0, 0, 0, 0, 7, 0, 0, 0};
    orvel::Value::Dictionary failed{{"ICPTPCommandBuffer", withParam}};
    // The message succeeds although the camera answered with an error; the client learns of that
    // from the code in the response container.
    ASSERT_EQ(Send(device, ICAFourCC("pas2"), &failed), kICANoError);
    EXPECT_EQ(camera.Commands().back().params[0], 7u);
    // The length still counts the one parameter the camera returned, but its value is given as
    // zero and not as 9.
    EXPECT_EQ(*failed.at("ICPTPResponseBuffer").asData(),
              (orvel::Data{16, 0, 0, 0, 3, 0, 0x02, 0x20, 0, 0, 0, 0, 0, 0, 0, 0}))
        << "parameters only for 0x2001";
}

}  // namespace
}  // namespace kavrel
