/*
 * Drives the simulated adapter as the application would, through SimulatedCamera commands with raw
 * operation codes, then checks the responses as well as the adapter's own state and log. The cases
 * cover authentication, profile storage, injected faults with a latch, and the order and session
 * opening of a SimulatedDesk. Each test builds its own adapter or desk, so no adapter state passes
 * between them.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Adapter/ConnectionProfile.h"
#include "Adapter/ResponderCfg.h"
#include "SimulatedAdapter/SimulatedDevices.h"

using namespace lumetra;
using namespace lumetra::sim;

namespace {

// Builds the data phase of an authenticate command: the password as one PTP string.
DataWriteCommand passwordCommand(const std::string& password) {
    DataWriteCommand command(0x90E8);
    const PtpString units = ptpStringFromBytes(password);
    std::vector<uint8_t> bytes(ptpStringSize(units));
    writePtpString(bytes.data(), units);
    command.setData(static_cast<uint32_t>(bytes.size()), bytes.data(), true);
    return command;
}

}  // namespace

TEST(SimulatedAdapter, AuthenticationGuardsTheProfileOperations) {
    auto adapter = std::make_shared<SimulatedAdapter>();
    adapter->setPassword(u"pw");
    SimulatedCamera camera(adapter);
    DataReadCommand before(0x90EB);
    camera.executeReadCommand(before);
    EXPECT_EQ(before.responseCode(), kAccessDenied);
    DataWriteCommand wrong = passwordCommand("px");
    camera.executeWriteCommand(wrong);
    EXPECT_FALSE(wrong.succeeded());
    DataWriteCommand right = passwordCommand("pw");
    camera.executeWriteCommand(right);
    EXPECT_TRUE(right.succeeded());
    DataReadCommand after(0x90EB);
    camera.executeReadCommand(after);
    ASSERT_TRUE(after.succeeded());
    ResponderCfg cfg;
    ASSERT_TRUE(cfg.read(after.data(), after.dataSize()));
    EXPECT_EQ(cfg.maxProfiles, 5u);
    // Refused transactions count as well: the denied read, the wrong password, the right one and
    // the second read. Index 2 is therefore the right password.
    ASSERT_EQ(adapter->log().size(), 4u);
    // The leading 3 counts the units including the terminator; each unit takes two bytes, low byte
    // first, which makes 1 + 3 * 2 = 7 bytes.
    EXPECT_EQ(adapter->log()[2].dataOut, (std::vector<uint8_t>{3, 'p', 0, 'w', 0, 0, 0}));
}

TEST(SimulatedAdapter, ProfilesAddReplaceDeletePerProfileMode) {
    auto adapter = std::make_shared<SimulatedAdapter>();
    // With no guarded operations the test can store profiles without authenticating first.
    adapter->setNeedsAuthentication({});
    SimulatedCamera camera(adapter);
    // The second parameter selects the action: 1 inserts at the index, 0 replaces the profile
    // there.
    auto store = [&](uint32_t index, uint32_t add, std::vector<uint8_t> bytes) {
        DataWriteCommand command(0x90EE);
        const uint32_t params[] = {index, add};
        command.setParams(2, params);
        command.setData(static_cast<uint32_t>(bytes.size()), bytes.data(), true);
        camera.executeWriteCommand(command);
        return command.responseCode();
    };
    EXPECT_EQ(store(0, 1, {1}), kRspOk);
    // Inserting at 0 again moves {1} to index 1, where the next call replaces it with {3}. Index 5
    // is then refused because only two profiles exist.
    EXPECT_EQ(store(0, 1, {2}), kRspOk);
    EXPECT_EQ(store(1, 0, {3}), kRspOk);
    EXPECT_EQ(store(5, 0, {4}), kRspInvalidParameter);
    EXPECT_EQ(adapter->profiles(0), (std::vector<std::vector<uint8_t>>{{2}, {3}}));
    EXPECT_TRUE(adapter->profiles(1).empty());
    ExecuteCommand remove(0x90EF);
    remove.setParamCount(1);
    remove.setParam(0, 0);
    camera.executeCommand(remove);
    EXPECT_EQ(adapter->profiles(0), (std::vector<std::vector<uint8_t>>{{3}}));
    // Needs no parameters and clears every profile along with the password.
    ExecuteCommand reset(0x90EA);
    camera.executeCommand(reset);
    EXPECT_TRUE(adapter->profiles(0).empty());
}

TEST(SimulatedAdapter, FaultsApplyOnceAndTheLatchHolds) {
    auto adapter = std::make_shared<SimulatedAdapter>();
    SimulatedCamera camera(adapter);
    adapter->inject(0x9356, Fault::respond(kRspGeneralError));
    ExecuteCommand failed(0x9356);
    camera.executeCommand(failed);
    EXPECT_EQ(failed.responseCode(), kRspGeneralError);
    // The fault applied to one transaction, so this one gets the real answer, the default wizard
    // mode 1.
    ExecuteCommand next(0x9356);
    camera.executeCommand(next);
    EXPECT_TRUE(next.succeeded());
    EXPECT_EQ(next.responseParam(0), 1u);

    adapter->inject(0x935D, Fault::transport(0xE000404F));
    ExecuteCommand lost(0x935D);
    camera.executeCommand(lost);
    EXPECT_EQ(lost.transportError(), 0xE000404Fu);
    EXPECT_EQ(lost.responseCode(), 0u);

    // Ten bytes are too few for the dataset, so the first read fails; the second gets it whole.
    adapter->inject(ptpwire::kOpGetDeviceInfo, Fault::dataIn(10));
    EXPECT_FALSE(camera.readDeviceInfo());
    EXPECT_TRUE(camera.readDeviceInfo());

    adapter->inject(0x935E, Fault::hold());
    ExecuteCommand held(0x935E);
    // A latched transaction blocks its caller, so it needs a thread of its own while this one
    // checks and releases it.
    std::thread worker([&] { camera.executeCommand(held); });
    ASSERT_TRUE(adapter->waitUntilHeld(0x935E));
    // The worker is still inside handle(), so the command has no response yet.
    EXPECT_EQ(held.responseCode(), 0u);
    adapter->release(0x935E);
    // Joining first ensures that the worker has finished writing the command before it is read.
    worker.join();
    EXPECT_TRUE(held.succeeded());
}

TEST(SimulatedDesk, ExtrasInBrowserOrder) {
    orvel::RunLoop& loop = orvel::RunLoop::main();
    SimulatedDesk desk(SimulatedDesk::NonCamera | SimulatedDesk::ForeignCamera, SimulatedDesk::SecondCamera);
    EXPECT_TRUE(desk.browser->devices().empty()) << "nothing before start";
    desk.browser->start();
    // start() makes the list available at once; only the report to a delegate waits for the loop.
    const auto devices = desk.browser->devices();
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[0]->deviceType(), 0x2u);
    EXPECT_EQ(devices[1]->usbVendorId(), 0x1234);
    EXPECT_EQ(devices[2].get(), desk.device.get());
    EXPECT_FALSE(desk.device->hasOpenSession());
    // The request only queues the opening, so the session counts as open after the loop has run.
    desk.device->requestOpenSession();
    loop.runUntilIdle();
    EXPECT_TRUE(desk.device->hasOpenSession());
}
