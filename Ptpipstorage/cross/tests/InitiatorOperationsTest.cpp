// The initiator's standard operations against an in-test device: the command
// each one sends, what it makes of the answer, and the answers it refuses.
#include "PTPInitiator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace storage {

namespace {

// The cast is needed because the literal does not fit a positive int32_t; as a result the value is
// negative.
constexpr int32_t kFail = int32_t(0x80004005);

// One scripted transaction at a time: the last command sent, the data the
// camera answers with, and its response.
struct FakeDevice {
    // Has to stay the first member: Of() turns a pointer to it back into the whole FakeDevice,
    // which works only while both have the same address.
    PtpiDev base;
    PtpiCommand sent{};
    std::vector<uint8_t> dataIn;
    PtpiResponse rsp{};
};

FakeDevice* Of(PtpiDev* dev) { return reinterpret_cast<FakeDevice*>(dev); }

PtpiStatus Release(PtpiDev*) { return 0; }
PtpiStatus SendCmd(PtpiDev* dev, const PtpiCommand* cmd) {
    // Copied by value, so the test can still inspect the command after the operation has returned.
    Of(dev)->sent = *cmd;
    return 0;
}
// Reports how many bytes are to be read, or a marker in place of a size when the answer carries no
// data.
PtpiStatus WaitAck(PtpiDev* dev, uint32_t* size) {
    *size = Of(dev)->dataIn.empty() ? 0xFFFF0001 : uint32_t(Of(dev)->dataIn.size());
    return 0;
}
// Copies as many bytes as the caller asks for, so the request must not exceed the size WaitAck
// reported.
PtpiStatus ReadData(PtpiDev* dev, void* buffer, uint64_t* size) {
    std::memcpy(buffer, Of(dev)->dataIn.data(), size_t(*size));
    return 0;
}
PtpiStatus GetRsp(PtpiDev* dev, PtpiResponse* rsp) {
    *rsp = Of(dev)->rsp;
    return 0;
}

// Filled by position, so the order must follow PtpiDevVtbl. An operation that needs one of the
// null slots requires a function here first.
const PtpiDevVtbl kVtbl = {nullptr,  Release, SendCmd, nullptr, WaitAck,
                           ReadData, GetRsp,  nullptr, nullptr, nullptr};

class TestInitiator : public FNPTPInitiator {
public:
    // Puts the device in place directly, so no transport is loaded and no session started.
    // Ownership stays with the fixture, as Release does nothing.
    explicit TestInitiator(FakeDevice& device) { m_device = &device.base; }
};

// Writes the lowest byte first: 0x00010001 becomes 01 00 01 00.
void PutU32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}

// Builds an array as the decoder expects it, the count before the values: {5} becomes 01 00 00 00
// 05 00 00 00.
std::vector<uint8_t> U32Array(const std::vector<uint32_t>& values) {
    std::vector<uint8_t> bytes;
    PutU32(bytes, uint32_t(values.size()));
    for (uint32_t v : values) PutU32(bytes, v);
    return bytes;
}

class InitiatorOperations : public ::testing::Test {
protected:
    InitiatorOperations() { device.base.vtbl = &kVtbl; }
    // Must be called before the operation, which takes its data and response from here. The
    // response is reset first so that parameters of an earlier answer do not linger.
    void Answer(uint16_t code, std::vector<uint8_t> data = {}, std::vector<uint32_t> params = {}) {
        device.dataIn = std::move(data);
        device.rsp = PtpiResponse{};
        device.rsp.respCode = code;
        device.rsp.paramCount = uint32_t(params.size());
        for (size_t i = 0; i < params.size(); ++i) device.rsp.params[i] = params[i];
    }
    std::vector<uint32_t> SentParams() const {
        return std::vector<uint32_t>(device.sent.params, device.sent.params + device.sent.paramCount);
    }

    // Declared before the initiator, which keeps a pointer to it: members are built in this order
    // and destroyed in reverse. The vtbl is set only in the fixture's constructor body, so
    // building the initiator must not call the device.
    FakeDevice device{};
    TestInitiator initiator{device};
    uint16_t response = 0;
};

TEST_F(InitiatorOperations, HandleListsAreDecodedAndABrokenListChangesNothing) {
    Answer(ptpwire::kRspOk, U32Array({0x00010001, 0x00020001}));
    // The 7 shows that a good answer replaces the list instead of adding to it.
    std::vector<uint32_t> ids{7};
    ASSERT_EQ(0, initiator.GetStorageIDs(ids, response));
    EXPECT_EQ(0x1004, device.sent.opCode);
    EXPECT_EQ((std::vector<uint32_t>{0x00010001, 0x00020001}), ids);
    EXPECT_EQ(ptpwire::kRspOk, response);

    Answer(ptpwire::kRspOk, U32Array({5, 6, 7}));
    std::vector<uint32_t> handles;
    ASSERT_EQ(0, initiator.GetObjectHandles(0x00010001, 0x3801, 0xFFFFFFFF, handles, response));
    EXPECT_EQ(0x1007, device.sent.opCode);
    EXPECT_EQ((std::vector<uint32_t>{0x00010001, 0x3801, 0xFFFFFFFF}), SentParams());
    EXPECT_EQ((std::vector<uint32_t>{5, 6, 7}), handles);

    std::vector<uint8_t> claimsMore = U32Array({5});
    // Changes the lowest byte of the count: 200 values are claimed while the data holds one, and
    // handles must keep its earlier content.
    claimsMore[0] = 200;  // a count past the data
    Answer(ptpwire::kRspOk, claimsMore);
    EXPECT_NE(0, initiator.GetObjectHandles(0, 0, 0, handles, response));
    EXPECT_EQ((std::vector<uint32_t>{5, 6, 7}), handles);
}

TEST_F(InitiatorOperations, GetNumObjectsTakesTheOneResponseParameter) {
    struct Case {
        std::vector<uint32_t> params;
        int32_t result;
        uint32_t count;
    };
    for (const Case& c : {Case{{42}, 0, 42}, Case{{}, kFail, 9}, Case{{1, 2}, kFail, 9}}) {
        Answer(ptpwire::kRspOk, {}, c.params);
        // The 9 marks an untouched result: with no parameter, or with two, the call fails even
        // though the camera answered OK, and count is not written.
        uint32_t count = 9;
        EXPECT_EQ(c.result, initiator.GetNumObjects(0x00010001, 0, 0, count, response));
        EXPECT_EQ(c.count, count);
        EXPECT_EQ(0x1006, device.sent.opCode);
        EXPECT_EQ(3u, device.sent.paramCount);
    }
}

TEST_F(InitiatorOperations, OperationsWithoutDataSendTheirParametersAndHandBackTheCode) {
    Answer(0x2009);  // invalid object handle
    // A refusal by the camera is not a failure of the call: the result is 0 and the camera's code
    // comes back in response.
    ASSERT_EQ(0, initiator.DeleteObject(17, response));
    EXPECT_EQ(0x100B, device.sent.opCode);
    EXPECT_EQ(std::vector<uint32_t>{17}, SentParams());
    EXPECT_EQ(0x2009, response);

    Answer(ptpwire::kRspOk);
    ASSERT_EQ(0, initiator.InitiateCapture(0x00010001, 0x3801, response));
    EXPECT_EQ(0x100E, device.sent.opCode);
    EXPECT_EQ((std::vector<uint32_t>{0x00010001, 0x3801}), SentParams());
    EXPECT_EQ(ptpwire::kRspOk, response);
}

TEST_F(InitiatorOperations, GetObjectAndDatasetsReadTheCamerasData) {
    Answer(ptpwire::kRspOk, {1, 2, 3});
    PTPBuffer data;
    ASSERT_EQ(0, initiator.GetObject(5, data, response));
    EXPECT_EQ(0x1009, device.sent.opCode);
    ASSERT_EQ(3u, data.GetSize());
    EXPECT_EQ(3, data.GetData()[2]);

    Answer(0x2019);  // busy, no data: nothing to decode
    PTPStorageInfo storage;
    // Here the result is an error, since there is no dataset to fill in, but the camera's code is
    // still handed back.
    EXPECT_NE(0, initiator.GetStorageInfo(0x00010001, storage, response));
    EXPECT_EQ(0x1005, device.sent.opCode);
    EXPECT_EQ(0x2019, response);

    Answer(ptpwire::kRspOk, {1, 0});  // cut short
    PTPObjectInfo object;
    // Two bytes are too few for the dataset, so the call fails although the response code is OK.
    EXPECT_NE(0, initiator.GetObjectInfo(5, object, response));
    EXPECT_EQ(0x1008, device.sent.opCode);
}

TEST(FNPTPInitiator, CopyWideTextIsANewTerminatedCopy) {
    std::unique_ptr<wchar_t[]> copy(FNPTPInitiator::CopyWideText(FNWideString(L"ptpip://h/{G}")));
    EXPECT_STREQ(L"ptpip://h/{G}", copy.get());
    std::unique_ptr<wchar_t[]> empty(FNPTPInitiator::CopyWideText(FNWideString()));
    // An empty text still gives an array holding just the terminator, not null as CopyUTF16 does,
    // and the caller frees it in both cases.
    EXPECT_EQ(L'\0', empty[0]);
}

}  // namespace

}  // namespace storage
