// The transport against the project's camera simulator, an independent
// PTP/IP responder: a whole session with every kind of read, the camera's
// refusals, and a camera that goes silent.
#include "SimProcess.h"
#include "TransportFixture.h"

#include <cstring>
#include <fstream>
#include <future>
#include <map>

namespace {

const std::string kGuid = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";

// Reads in the host's byte order, which matches PTP's little-endian data on a little-endian
// machine. Fewer than four bytes left gives 0, so the callers need no bounds check of their own.
uint32_t u32At(const std::vector<uint8_t>& data, size_t offset) {
    uint32_t v = 0;
    if (offset + 4 <= data.size()) std::memcpy(&v, data.data() + offset, 4);
    return v;
}

class SimulatorTest : public TransportFixture {
protected:
    void SetUp() override {
        // Skipping here returns before the base SetUp makes a transport; TearDown still runs and
        // finds the pointer null.
        if (!haveSimulator()) GTEST_SKIP() << "ptpip-camera-sim is not built";
        TransportFixture::SetUp();
        std::filesystem::create_directories(folder / "pictures");
    }
    std::vector<uint8_t> addPicture(const std::string& name, size_t size) {
        auto bytes = patternBytes(size);
        // The sizes 1, 70001 and 1300007 give first bytes 1, 113 and 39, where the bare pattern
        // would start with 0 each time. The size must not be 0, since this writes to the first
        // element.
        bytes[0] = uint8_t(size);  // no two pictures alike
        std::ofstream(folder / "pictures" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return bytes;
    }
    std::unique_ptr<SimProcess> start(std::vector<std::string> args = {}) {
        args.insert(args.end(), {"--guid", kGuid, "--objects", (folder / "pictures").string()});
        auto sim = std::make_unique<SimProcess>(args);
        EXPECT_NE(sim->port(), 0);
        return sim;
    }
};

TEST_F(SimulatorTest, ASessionReadsEveryPictureWholeAndInPieces) {
    // The listing is matched to the files by size alone, so no two pictures may have the same
    // size.
    std::map<uint32_t, std::vector<uint8_t>> bySize;
    for (auto [name, size] :
         {std::pair{"A.JPG", size_t(1)}, {"B.JPG", size_t(70001)}, {"C.JPG", size_t(1300007)}})
        bySize[uint32_t(size)] = addPicture(name, size);
    auto sim = start();
    PtpiDev* dev = nullptr;
    ASSERT_EQ(createDev(sim->devicePath(kGuid), &dev), PTPS_OK);

    Outcome info = transact(dev, 0x1001);
    ASSERT_EQ(info.status, PTPS_OK) << info.failedStep;
    EXPECT_EQ(info.response.respCode, 0x2001);
    EXPECT_GT(info.dataIn.size(), 8u);
    ASSERT_EQ(transact(dev, 0x1002, {1}).response.respCode, 0x2001);

    // These parameters ask for the objects of all storages, in any format and whatever their
    // folder.
    Outcome handles = transact(dev, 0x1007, {0xFFFFFFFF, 0, 0});
    ASSERT_EQ(handles.status, PTPS_OK) << handles.failedStep;
    uint32_t count = u32At(handles.dataIn, 0);
    // The answer is a count followed by that many 4-byte handles: three handles make 4 + 4 * 3 =
    // 16 bytes.
    ASSERT_EQ(handles.dataIn.size(), 4 + 4 * size_t(count));
    size_t pictures = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t handle = u32At(handles.dataIn, 4 + 4 * i);
        Outcome objectInfo = transact(dev, 0x1008, {handle});
        ASSERT_EQ(objectInfo.status, PTPS_OK) << objectInfo.failedStep;
        auto it = bySize.find(u32At(objectInfo.dataIn, 8));
        // In the ObjectInfo dataset the format is the 16-bit field at offset 4, hence the mask,
        // and the size is the 32-bit field at offset 8. Format 0x3001 is an association, PTP's
        // folder.
        if ((u32At(objectInfo.dataIn, 4) & 0xFFFF) == 0x3001 || it == bySize.end()) continue;  // a folder
        ++pictures;
        const auto& expected = it->second;
        // With at most 64 KiB per read, 70001 bytes need at least two reads, so the pieces must
        // join up without a gap.
        Outcome whole = transact(dev, 0x1009, {handle}, nullptr, 65536);
        ASSERT_EQ(whole.status, PTPS_OK) << whole.failedStep;
        EXPECT_EQ(whole.dataIn, expected) << "handle " << handle;

        // The part runs from a third of the way to the end: 70001 bytes give offset 23333 and
        // length 46668, and one byte gives offset 0 and length 1.
        uint32_t offset = uint32_t(expected.size() / 3), length = uint32_t(expected.size() - offset);
        Outcome part = transact(dev, 0x101B, {handle, offset, length});
        ASSERT_EQ(part.status, PTPS_OK) << part.failedStep;
        EXPECT_EQ(part.response.params[0], length);
        EXPECT_TRUE(std::equal(part.dataIn.begin(), part.dataIn.end(), expected.begin() + offset));
    }
    // Skipped handles pass silently in the loop, so this count is what proves that every picture
    // was listed and read.
    EXPECT_EQ(pictures, bySize.size());
    EXPECT_EQ(transact(dev, 0x1003).response.respCode, 0x2001);
    dev->vtbl->Release(dev);
}

TEST_F(SimulatorTest, TheCameraRefusesWhenBusyOrNotPaired) {
    PtpiDev* dev = nullptr;
    {
        auto sim = start({"--fault", "busy"});  // the first request only
        // This refusal uses up the fault, so the createDev after it succeeds on the same
        // simulator; the order of the two calls matters.
        EXPECT_EQ(connectDev(sim->devicePath(kGuid)), PTPS_BUSY);
        ASSERT_EQ(createDev(sim->devicePath(kGuid), &dev), PTPS_OK);
        dev->vtbl->Release(dev);
    }
    {
        auto sim = start({"--paired", "{00000000-0000-0000-0000-000000000001}"});
        EXPECT_EQ(connectDev(sim->devicePath(kGuid)), PTPS_ACCESS_DENIED);
        EXPECT_EQ(createDev(sim->devicePath(kGuid), &dev), PTPS_ACCESS_DENIED);
    }
    auto sim = start();
    EXPECT_EQ(createDev(sim->devicePath("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8FA}"), &dev), PTPS_DEV_NOT_EXIST)
        << "another GUID than the camera's";
}

TEST_F(SimulatorTest, OneInitiatorAtATime) {
    auto sim = start();
    PtpiDev* dev = nullptr;
    ASSERT_EQ(createDev(sim->devicePath(kGuid), &dev), PTPS_OK);
    // Another computer (another lock folder): the camera itself answers busy.
    ptpsock::TransportSettings elsewhere = settings;
    // With the same folder the transport's own lock could refuse first, and the test would say
    // nothing about the camera's answer.
    elsewhere.lockFolder = (folder / "pictures").string();
    PtpiTransport* other = nullptr;
    ASSERT_EQ(ptpsock::createTransport(elsewhere, &other), PTPS_OK);
    EXPECT_EQ(other->vtbl->ConnectDev(other, widen(sim->devicePath(kGuid)).c_str(), 0), PTPS_BUSY);
    other->vtbl->Release(other);
    dev->vtbl->Release(dev);
}

TEST_F(SimulatorTest, CancelWakesAStepTheSilentCameraBlocks) {
    addPicture("A.JPG", 1000);
    auto sim = start({"--fault", "stall-on=0x1001"});
    PtpiDev* dev = nullptr;
    ASSERT_EQ(createDev(sim->devicePath(kGuid), &dev), PTPS_OK);
    auto blocked = std::async(std::launch::async, [dev] { return transact(dev, 0x1001); });
    // Whether the cancel comes before or during the wait, the step fails with it.
    ASSERT_EQ(dev->vtbl->CancelTransaction(dev, 0xFFFFFFFF), PTPS_OK);
    ASSERT_EQ(blocked.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(blocked.get().status, PTPS_CANCELLED);
    dev->vtbl->Release(dev);
}

TEST_F(SimulatorTest, ASilentCameraFailsTheStepWithinTheBound) {
    settings.timeouts.deadMs = 600;
    // The transport was created in SetUp with the old timeouts, so it must be made anew, before
    // any device is opened from it.
    makeTransport();
    auto sim = start({"--fault", "stall-on=0x1001"});
    PtpiDev* dev = nullptr;
    ASSERT_EQ(createDev(sim->devicePath(kGuid), &dev), PTPS_OK);
    auto blocked = std::async(std::launch::async, [dev] { return transact(dev, 0x1001); });
    ASSERT_EQ(blocked.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the step hangs";
    Outcome out = blocked.get();
    EXPECT_EQ(out.status, PTPS_IO_ERROR);
    EXPECT_EQ(out.failedStep, "WaitAck");
    dev->vtbl->Release(dev);
}

// The simulator's hang: probes answered, the operation never. The step fails
// within the transaction bound, and the camera is free for the next session
// at once (it would answer busy while the first were still open).
TEST_F(SimulatorTest, ACameraThatHangsOnAnOperationIsGivenUpAndServesTheNextSession) {
    settings.timeouts.deadMs = 300;  // probes every 100 ms, answered throughout
    settings.timeouts.transactionMs = 1000;
    makeTransport();
    auto sim = start({"--fault", "hang-on=0x1001"});
    PtpiDev* dev = nullptr;
    ASSERT_EQ(createDev(sim->devicePath(kGuid), &dev), PTPS_OK);
    auto blocked = std::async(std::launch::async, [dev] { return transact(dev, 0x1001); });
    // A future from std::async waits for its thread when destroyed, so the thread must end before
    // the test can leave. Cancelling lets it finish, and only then may the device it uses be
    // released.
    if (blocked.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        dev->vtbl->CancelTransaction(dev, 0xFFFFFFFF);  // so that the test ends
        blocked.wait();
        dev->vtbl->Release(dev);
        FAIL() << "the step hangs";
    }
    Outcome out = blocked.get();
    EXPECT_EQ(out.status, PTPS_IO_ERROR);
    EXPECT_EQ(out.failedStep, "WaitAck");
    dev->vtbl->Release(dev);

    // The same simulator process answers here, and 0x1001 now succeeds, so the fault spends itself
    // on the first request. The result also depends on the earlier session being closed.
    ASSERT_EQ(createDev(sim->devicePath(kGuid), &dev), PTPS_OK);
    Outcome info = transact(dev, 0x1001);
    EXPECT_EQ(info.status, PTPS_OK) << info.failedStep;
    EXPECT_EQ(info.response.respCode, 0x2001);
    dev->vtbl->Release(dev);
}

}  // namespace
