/*
 * Runs vendor commands and the controller's lifetime against simulated devices. The command tests
 * build commands on a SimulatedCamera and inspect either the request they prepared or, after a
 * direct run, what the adapter logged. The lifetime tests go through the controller and its worker
 * instead, and turn the main run loop to collect signals. The last one uses the process-wide
 * controller, so its setup has to come before the session starts.
 */
#include <gtest/gtest.h>

#include "Adapter/VendorCommands.h"
#include "ControllerRig.h"

using namespace lumetra;
using namespace lumetra::test;

TEST(VendorCommands, TheResponderConfigurationCommandSendsItsDataset) {
    // No page sends a responder configuration; the command exists for the whole set of operations.
    ControllerRig rig;
    auto adapter = std::make_shared<sim::SimulatedAdapter>();
    adapter->setNeedsAuthentication({});
    sim::SimulatedCamera camera(adapter);
    ResponderCfg cfg;
    cfg.currentProfileIndex = 2;
    cfg.adapter.identifier[0] = 0x42;
    cfg.adapter.name = ptpStringFromText("Renamed");
    // The command must take its own copy of cfg or encode it here, since the name is changed
    // before run and the old one is still expected.
    WsSetResponderCfg command(camera, *rig.controller, cfg);
    cfg.adapter.name = ptpStringFromText("later changes do not count");
    // Called directly on the test's thread, so the log can be read as soon as it returns.
    command.run(nullptr);
    EXPECT_TRUE(command.deviceCommand().succeeded());
    ASSERT_EQ(adapter->log().size(), 1u);
    EXPECT_EQ(adapter->log()[0].opCode, kOpSetResponderCfg);
    ResponderCfg sent;
    ASSERT_TRUE(sent.read(adapter->log()[0].dataOut.data(), adapter->log()[0].dataOut.size()));
    EXPECT_EQ(ptpStringToText(sent.adapter.name), "Renamed");
    EXPECT_EQ(sent.currentProfileIndex, 2u);
    ResponderCfg reported;
    const std::vector<uint8_t> now = adapter->responderDataset();
    ASSERT_TRUE(reported.read(now.data(), now.size()));
    // The identifier read back from the adapter shows that it took over the dataset and did not
    // merely log it.
    EXPECT_EQ(reported.adapter.identifier[0], 0x42);
}

TEST(VendorCommands, ReadsExpectTheirSizeAndQueriesTheirResponseParameter) {
    ControllerRig rig;
    sim::SimulatedCamera camera(std::make_shared<sim::SimulatedAdapter>());
    WsGetProfile profile(camera, *rig.controller, 3);
    EXPECT_EQ(profile.deviceCommand().dataSize(), kVendorReadSize);
    EXPECT_EQ(profile.deviceCommand().paramCount(), 1);
    EXPECT_EQ(profile.deviceCommand().params()[0], 3u);
    WsGetWizardMode wizard(camera, *rig.controller);
    EXPECT_EQ(wizard.deviceCommand().responseParamCount(), 1);
    WsGetProfileMode mode(camera, *rig.controller);
    EXPECT_EQ(mode.deviceCommand().responseParamCount(), 0);
    // The flag counts only as zero or nonzero: 1 and 5 both give 0x2001, 0 gives 0x2002. The
    // commands are built but not run.
    for (int flag : {0, 1, 5}) {
        WsCompletePairing pairing(camera, *rig.controller, flag);
        EXPECT_EQ(pairing.deviceCommand().params()[0], flag != 0 ? 0x2001u : 0x2002u) << flag;
    }
}

TEST(ControllerLifetime, ShutdownReleasesTheCameraAndPostsNothing) {
    ControllerRig rig;
    rig.connect();
    EXPECT_EQ(rig.await([&] { rig.controller->queryProfileMode(); }).payload, ok(true, 0));
    // Counted after the query was answered, so a signal added by the shutdown would show as a
    // difference.
    const size_t before = rig.signals.size();
    rig.controller->shutdown();
    orvel::RunLoop::main().runUntilIdle();
    EXPECT_EQ(rig.signals.size(), before);
    EXPECT_FALSE(rig.controller->hasCamera());
    EXPECT_FALSE(rig.desk.device->hasOpenSession()) << "the release ran before the worker stopped";
    EXPECT_EQ(rig.desk.device->closeRequests(), 1);
    rig.controller->queryWizardMode();  // nothing is queued any more
    orvel::RunLoop::main().runUntilIdle();
    EXPECT_EQ(rig.signals.size(), before);
}

TEST(ControllerLifetime, ReleasingACameraWhoseSessionClosedSendsNoCloseRequest) {
    ControllerRig rig;
    rig.connect();
    // The session ends on the device's side while the controller still holds the camera; the
    // release must still be signalled.
    rig.desk.device->setSessionOpen(false);
    EXPECT_EQ(rig.await([&] { rig.controller->releaseCamera(); }).name, signals::kCameraReleased);
    EXPECT_EQ(rig.desk.device->closeRequests(), 0);
}

TEST(ControllerLifetime, TheSessionStartsTheProcesssController) {
    // The process's controller lives until exit: the devices it browses must live as long.
    static sim::SimulatedDesk desk;
    setSupportedProductIds({sim::kSimulatedProductId});
    AdapterController::Environment environment;
    environment.browser = desk.browser.get();
    AdapterController::setInstanceEnvironment(environment);
    std::vector<bool> found;
    // The callback writes to the local vector found, so the observer has to be removed before the
    // test returns.
    const auto observer = orvel::NotificationCenter::defaultCenter().addObserver(
        signals::kCameraFound, &AdapterController::instance(),
        [&](const orvel::Notification& n) { found.push_back(*std::any_cast<SignalPayload>(n.userInfo).ok); });
    startSession();
    EXPECT_TRUE(desk.browser->started());
    AdapterController::instance().findCamera(0);
    EXPECT_TRUE(orvel::RunLoop::main().runUntil([&] { return !found.empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(found, std::vector<bool>{true});
    stopSession();
    orvel::NotificationCenter::defaultCenter().removeObserver(observer);
    // The table belongs to the whole process and would otherwise carry over into later tests.
    setSupportedProductIds({});
}
