// The session handler: construction, device information, storages and object counts.
#include <gtest/gtest.h>

#include <utility>

#include "CPTPHandler.h"
#include "FakeCamera.h"

namespace kavrel {
namespace {

using test::DatasetBuilder;
using test::FakeAnswer;
using test::FakeCamera;

// Drives a CPTPHandler directly over a fake camera, without the host or the module's callbacks.
// The handler takes its transport from the global gTransport, so SetUp must set it before a test
// builds a handler, and TearDown clears it while the camera member still exists. A test scripts
// the fake's answers by operation code, calls the handler, then checks the returned code, the
// handler's state and the commands the fake recorded. The format table test at the end needs no
// camera.
class Handler : public ::testing::Test {
protected:
    void SetUp() override { gTransport = camera.Transport(); }
    void TearDown() override { gTransport = nullptr; }
    FakeCamera camera;
};

TEST_F(Handler, KeepsTheFirst255CharactersOfALongDevicePath) {
    // The prefix has 24 characters, so the whole path has 324; the handler keeps the prefix and
    // 231 of the 300 x's. The transport must be given the same shortened path.
    std::wstring path = L"ptpip://127.0.0.1:15740/" + std::wstring(300, L'x');
    CPTPHandler handler(7, path.c_str());
    EXPECT_TRUE(handler.Opened());
    EXPECT_EQ(handler.DevicePath(), path.substr(0, 255));
    EXPECT_EQ(camera.OpenedPath(), path.substr(0, 255));
}

TEST_F(Handler, IsNotOpenedWhenTheTransportRefusesTheDevice) {
    camera.failCreate = true;
    CPTPHandler handler(7, L"ptpip://x");
    EXPECT_FALSE(handler.Opened());
}

TEST_F(Handler, DerivesCapabilitiesAndPropertyTextsFromDeviceInfo) {
    struct Case {
        std::vector<uint16_t> operations;
        std::vector<uint16_t> properties;
        uint32_t capabilities;
    };
    // The bits are combined with OR, so 0x101B listed twice counts once and the second row gives
    // 0x17. Property 0x5011 sets 0x08 with no matching operation, while 0x5001 adds no bit and
    // shows up as a property text instead.
    const Case cases[] = {
        {{0x1001}, {}, 0},
        {{0x101B, 0x100B, 0x100E, 0x1006, 0x101B}, {}, 0x01 | 0x02 | 0x04 | 0x10},
        {{0x1001}, {0x5011}, 0x08},
        {{0x1001}, {0x5001, 0x5011}, 0x08},
    };
    for (const Case& c : cases) {
        camera.SetDeviceInfo(c.operations, u"M", c.properties);
        CPTPHandler handler(1, L"p");
        ASSERT_EQ(handler.GetDeviceInfo(), kICANoError);
        EXPECT_EQ(handler.Capabilities(), c.capabilities);
        EXPECT_FALSE(handler.HasPropertyText(0x5011));  // DateTime is a capability, not a text
        bool battery = std::find(c.properties.begin(), c.properties.end(), 0x5001) != c.properties.end();
        EXPECT_EQ(handler.HasPropertyText(0x5001), battery);
    }
}

TEST_F(Handler, AnswersBadDeviceInfoWithTheResultCodes) {
    struct Case {
        const char* what;
        FakeAnswer answer;
        ICAError result;
    };
    FakeAnswer cut;
    // The dataset stops after six bytes, so parsing runs out before it reaches the model.
    cut.data = DatasetBuilder().U16(100).U32(6).bytes;
    FakeAnswer failing;
    failing.response = 0x2002;
    FakeAnswer broken;
    broken.transportFails = true;
    FakeAnswer huge;
    huge.announced = 0xFFFF0000;  // announced far beyond any dataset: never allocated
    const Case cases[] = {
        {"cut dataset", cut, kICAInvalidResponse},
        {"failing response", failing, kICAInvalidResponse},
        {"transport failure", broken, kICACommunicationErr},
        {"huge announcement", huge, kICAInvalidResponse},
    };
    for (const Case& c : cases) {
        camera.Answer(0x1001, [&](const PtpiCommand&) { return c.answer; });
        CPTPHandler handler(1, L"p");
        EXPECT_EQ(handler.GetDeviceInfo(), c.result) << c.what;
        // A failure must not leave a partly filled record behind, whichever step it came from.
        EXPECT_EQ(handler.DeviceInfo().model, "") << c.what;
    }
}

TEST_F(Handler, SkipsStoragesWithoutAMediumAndFailedOnes) {
    // An identifier whose low 16 bits are zero names a store with no medium in it. Of the other
    // two, 0x00020001 answers its info request with an error, which drops that storage but does
    // not fail the whole call.
    camera.SetStorages({0x00010000, 0x00010001, 0x00020001});
    camera.Answer(0x1005, [](const PtpiCommand& cmd) {
        FakeAnswer a;
        if (cmd.params[0] == 0x00020001)
            a.response = 0x2008;
        else
            a.data = DatasetBuilder().U16(3).U16(2).U16(0).U64(1).U64(1).U32(1).String(u"").String(u"").bytes;
        return a;
    });
    CPTPHandler handler(1, L"p");
    ASSERT_EQ(handler.GetStorageIDs(), kICANoError);
    ASSERT_EQ(handler.NumOfStorages(), 1u);
    EXPECT_EQ(handler.Storages()[0].storageID, 0x00010001u);
    for (const PtpiCommand& cmd : camera.Commands())
        EXPECT_FALSE(cmd.opCode == 0x1005 && cmd.params[0] == 0x00010000) << "asked a storage without medium";
}

TEST_F(Handler, AnEmptyStorageListLeavesNoStorages) {
    camera.SetStorages({});
    CPTPHandler handler(1, L"p");
    EXPECT_EQ(handler.GetStorageIDs(), kICANoError);
    EXPECT_EQ(handler.NumOfStorages(), 0u);
}

TEST_F(Handler, GetNumObjectsReportsZeroOnAFailingResponse) {
    CPTPHandler handler(1, L"p");
    // The 99 shows that a failing call writes zero and does not just leave the caller's value
    // alone.
    uint32_t count = 99;
    EXPECT_EQ(handler.GetNumObjects(0xFFFFFFFF, 0, 0, nullptr), kICAParamError);
    camera.Answer(0x1006, [](const PtpiCommand&) {
        FakeAnswer a;
        a.response = 0x2005;
        return a;
    });
    EXPECT_EQ(handler.GetNumObjects(0xFFFFFFFF, 0, 0, &count), kICAInvalidResponse);
    EXPECT_EQ(count, 0u);
    camera.Answer(0x1006, [](const PtpiCommand&) {
        FakeAnswer a;  // a good response without its count parameter
        return a;
    });
    count = 99;
    EXPECT_EQ(handler.GetNumObjects(0xFFFFFFFF, 0, 0, &count), kICAInvalidResponse);
    EXPECT_EQ(count, 0u);
}

// A cut transfer ends the transport's device object; the next request must not fail for it.
TEST_F(Handler, AfterATransportFailureTheNextRequestOpensAFreshSession) {
    camera.deviceDiesOnFailure = true;
    camera.SetDeviceInfo({0x1001, 0x1002, 0x1004}, u"M");
    bool cut = true;
    camera.Answer(0x1004, [&](const PtpiCommand&) {
        FakeAnswer a;
        // The exchange yields true once and false from then on, so just the first storage request
        // is cut.
        a.transportFails = std::exchange(cut, false);
        a.data = DatasetBuilder().U32Array({}).bytes;
        return a;
    });
    CPTPHandler handler(1, L"p");
    ASSERT_EQ(handler.GetDeviceInfo(), kICANoError);
    ASSERT_EQ(handler.OpenSession(), kICANoError);
    ASSERT_EQ(handler.StartEventThread(), kICANoError);
    EXPECT_EQ(handler.GetStorageIDs(), kICACommunicationErr) << "the cut transfer";
    // Counted after the cut request, so the two further commands are the session opening and the
    // repeated request. The list is empty, so no storage info request follows.
    const size_t before = camera.Commands().size();
    EXPECT_EQ(handler.GetStorageIDs(), kICANoError) << "the next one, on a fresh session";
    EXPECT_EQ(camera.Creations(), 2u);
    ASSERT_EQ(camera.Commands().size(), before + 2);
    EXPECT_EQ(camera.Commands()[before].opCode, 0x1002) << "a session opened first";
    EXPECT_EQ(camera.Commands()[before + 1].opCode, 0x1004);
}

TEST_F(Handler, ReleasesTheDeviceWhenDeleted) {
    { CPTPHandler handler(1, L"p"); }
    EXPECT_TRUE(camera.Released());
}

TEST(FormatTable, ScalesThumbnailRectangles) {
    struct Case {
        ThumbnailRect in;
        ThumbnailRect out;
    };
    // The longer side is brought down to 128 and the other follows: 640 by 480 is scaled by 0.2 to
    // 128 by 96. A rectangle of 100 by 50 already fits, so it keeps its size and just moves to the
    // origin.
    const Case cases[] = {
        {{0, 0, 480, 640}, {0, 0, 96, 128}},
        {{10, 10, 110, 60}, {0, 0, 100, 50}},
        {{0, 0, 640, 480}, {0, 0, 128, 96}},
    };
    for (const Case& c : cases) {
        ThumbnailRect r = ScaleThumbnailRect(c.in);
        EXPECT_EQ(r.bottom, c.out.bottom);
        EXPECT_EQ(r.right, c.out.right);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.left, 0);
    }
    EXPECT_EQ(FormatToFileType(0x3801), ICAFourCC("JPEG"));
    EXPECT_EQ(FormatToFileType(0x380E), ICAFourCC("TIFF"));
    EXPECT_EQ(FormatToFileType(0x3000), ICAFourCC("????"));
}

}  // namespace
}  // namespace kavrel
