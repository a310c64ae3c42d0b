/*
 * Drives an AdapterController against a simulated desk of devices and a simulated adapter. A test
 * builds a ControllerRig, prepares the adapter's answers or faults, and makes a call inside
 * rig.await, which hands back the Signal announced for it. The payload is then compared with
 * ok(...), and the controller's own state with what the adapter logged or stored. Commands run in
 * order on a worker while their signals arrive through the main run loop, so a test that queues
 * without await has to turn that loop or wait for signals itself. The last two tests cover
 * shutdown, once with a search still waiting and once with commands still queued.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Adapter/SessionModes.h"
#include "Adapter/VendorCommands.h"
#include "ControllerRig.h"
#include "WaitFor.h"

using namespace lumetra;
using namespace lumetra::test;
using sim::SimulatedDesk;

namespace {

// Serializes through ConnectionProfile itself, so the adapter is loaded with bytes in the same
// format that the controller parses when it reads a profile back.
std::vector<uint8_t> profileNamed(const std::string& name, int type = 1) {
    ConnectionProfile profile;
    profile.setProfileName(name);
    profile.setProfileType(type);
    return profile.dataset();
}

}  // namespace

TEST(ControllerDetection, FindsTheSupportedCameraAmongTheExtraDevices) {
    {
        // The extras stand in the order of the flags: extras[0] is no camera, extras[1] the
        // foreign one and extras[2] the second supported one. The supported camera to be found is
        // desk.device.
        ControllerRig rig(SimulatedDesk::NonCamera | SimulatedDesk::ForeignCamera,
                          SimulatedDesk::SecondCamera);
        EXPECT_EQ(rig.await([&] { rig.controller->findCamera(0); }).payload, ok(true));
        EXPECT_TRUE(rig.controller->hasCamera());
        ASSERT_NE(rig.controller->deviceInfo(), nullptr);
        EXPECT_EQ(ptpStringToText(rig.controller->deviceInfo()->model), "Q150");
        EXPECT_TRUE(rig.desk.device->hasOpenSession());
        EXPECT_EQ(rig.desk.extras[0]->openRequests(), 0) << "no camera: not opened";
        EXPECT_EQ(rig.desk.extras[1]->openRequests(), 0) << "a foreign camera is never opened";
        // An empty log means that not even DeviceInfo was requested, so the foreign camera must be
        // ruled out before any transaction is sent to it.
        EXPECT_TRUE(rig.desk.extras[1]->adapter()->log().empty());
        EXPECT_EQ(rig.desk.extras[2]->openRequests(), 0) << "the second supported camera is not opened";
    }
    {
        // A supported camera whose session is open already is used without a second open request.
        ControllerRig rig(SimulatedDesk::OpenSessionCamera);
        EXPECT_EQ(rig.await([&] { rig.controller->findCamera(0); }).payload, ok(true));
        EXPECT_EQ(rig.desk.extras[0]->openRequests(), 0);
        EXPECT_EQ(rig.desk.device->openRequests(), 0);
        EXPECT_EQ(rig.desk.extras[0]->adapter()->log().size(), 1u) << "its DeviceInfo was read";
    }
    {
        // A camera whose DeviceInfo cannot be read is passed over and closed again.
        ControllerRig rig(SimulatedDesk::SecondCamera);
        // 0x1001 is the PTP operation GetDeviceInfo. The session opens normally and the search
        // meets the failure only afterwards, which is why there is a session to close again.
        rig.desk.extras[0]->adapter()->inject(0x1001, sim::Fault::transport(0xE0000001));
        EXPECT_EQ(rig.await([&] { rig.controller->findCamera(0); }).payload, ok(true));
        EXPECT_EQ(rig.desk.extras[0]->closeRequests(), 1);
        EXPECT_FALSE(rig.desk.extras[0]->hasOpenSession());
        EXPECT_TRUE(rig.desk.device->hasOpenSession());
    }
    {
        ControllerRig rig(SimulatedDesk::ForeignCamera);
        // With no supported product the search still has to answer, with false. A caller waiting
        // for the signal would otherwise wait forever.
        setSupportedProductIds({});
        EXPECT_EQ(rig.await([&] { rig.controller->findCamera(0); }).payload, ok(false));
        EXPECT_FALSE(rig.controller->hasCamera());
        EXPECT_EQ(rig.desk.device->openRequests(), 0);
    }
}

TEST(ControllerSession, AuthenticationAndThePasswordBytesTheAdapterReceives) {
    ControllerRig rig;
    rig.adapter().setPassword(u"abc");
    EXPECT_EQ(rig.await([&] { rig.controller->findCamera(0); }).payload, ok(true));
    // The log indexes below count from here: 0 to 2 are the three authentications, 3 the password
    // change, 4 the authentication with the high byte and 5 the reset.
    rig.adapter().clearLog();
    EXPECT_EQ(rig.await([&] { rig.controller->authenticate("abd"); }).payload, ok(false));
    EXPECT_EQ(rig.await([&] { rig.controller->authenticate(""); }).payload, ok(false));
    EXPECT_EQ(rig.await([&] { rig.controller->authenticate("abc"); }).payload, ok(true));
    EXPECT_EQ(rig.await([&] { rig.controller->changePassword("abc", "xy"); }).payload, ok(true));
    EXPECT_EQ(rig.adapter().password(), u"xy");
    // A byte above 0x7F goes out sign-extended: the adapter compares those units.
    rig.adapter().setPassword(u"p\xFFA5");
    EXPECT_EQ(rig.await([&] { rig.controller->authenticate("p\xA5"); }).payload, ok(true));
    EXPECT_EQ(rig.await([&] { rig.controller->resetPassword(); }).payload, ok(true));
    EXPECT_EQ(rig.adapter().password(), u"");
    // None of these commands fetches the responder configuration. It stays null until
    // readResponderCfg succeeds, so callers have to check the pointer.
    EXPECT_EQ(rig.controller->responderCfg(), nullptr);

    const auto log = rig.adapter().log();
    ASSERT_EQ(log.size(), 6u);
    // The leading count includes the terminating zero unit, so an empty password has count 1
    // followed by one 16-bit zero.
    EXPECT_EQ(log[1].dataOut, (std::vector<uint8_t>{1, 0, 0})) << "an empty password";
    // Old and new password follow each other, each with its own count. "abc" takes 1 + 4 * 2 = 9
    // bytes and "xy" takes 1 + 3 * 2 = 7, which makes 16.
    EXPECT_EQ(log[3].dataOut,
              (std::vector<uint8_t>{4, 'a', 0, 'b', 0, 'c', 0, 0, 0, 3, 'x', 0, 'y', 0, 0, 0}))
        << "three characters changed to two: 16 bytes";
    // 0xA5 as a signed char is -91, which is 0xFFA5 in 16 bits and goes out low byte first as A5
    // FF. Zero extension would send A5 00, and the adapter's comparison would fail.
    EXPECT_EQ(log[4].dataOut, (std::vector<uint8_t>{3, 'p', 0, 0xA5, 0xFF, 0, 0}));
    EXPECT_EQ(log[5].opCode, kOpResetPassword);
    EXPECT_TRUE(log[5].dataOut.empty());
}

TEST(ControllerSession, ReadsEveryProfileAndMarksTheOneThatFailed) {
    ControllerRig rig;
    rig.adapter().setProfiles(0, {profileNamed("Home"), profileNamed("Office"), profileNamed("Field", 2)});
    rig.connect();
    EXPECT_EQ(rig.await([&] { rig.controller->readResponderCfg(); }).payload, ok(true));
    ASSERT_NE(rig.controller->responderCfg(), nullptr);
    const uint32_t count = rig.controller->responderCfg()->profileCount;
    ASSERT_EQ(count, 3u);
    for (uint32_t index = 0; index < count; ++index) {
        // The fault is used up by one transaction: index 1 fails and the read of index 2 succeeds
        // again.
        if (index == 1) rig.adapter().inject(kOpGetProfile, sim::Fault::respond(sim::kRspGeneralError));
        const Signal read = rig.await([&] { rig.controller->readProfile(static_cast<int>(index)); });
        EXPECT_EQ(read.name, signals::kReadProfile);
        // The payload carries the index on failure too, so an observer can tell which profile
        // could not be read.
        EXPECT_EQ(read.payload, ok(index != 1, static_cast<int>(index)));
    }
    const auto& profiles = rig.controller->profiles();
    // The failed read still fills its slot with an unreadable profile. Without it the map would
    // have a hole at 1 and its size would disagree with profileCount.
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles.at(0)->profileName(), "Home");
    EXPECT_TRUE(profiles.at(1)->isUnreadable());
    EXPECT_EQ(profiles.at(1)->profileName(), "");
    EXPECT_EQ(profiles.at(2)->profileName(), "Field");
    EXPECT_EQ(rig.controller->profileTypeAt(2), 2);
    // An index that is not in the map answers type 0, so callers need no check of their own before
    // asking.
    EXPECT_EQ(rig.controller->profileTypeAt(7), 0);
    EXPECT_EQ(rig.controller->findProfileIndex("Field"), 2);
    EXPECT_EQ(rig.controller->findProfileIndex("None"), -1);
    // The second argument is the index left out of the comparison. "Home" stands at 0, so it is
    // taken for profile 2 but free for profile 0, which may keep its own name while it is edited.
    EXPECT_TRUE(rig.controller->isProfileNameUsed("Home", 2));
    EXPECT_FALSE(rig.controller->isProfileNameUsed("Home", 0));
}

TEST(ControllerSession, AProfileDatasetTheProfileRefusesIsAFailedRead) {
    std::vector<uint8_t> cut = profileNamed("Office");
    // Half of the dataset is missing, so the adapter answers normally and the failure arises only
    // when the profile parses the bytes. The result has to look like a failed transaction: ok
    // false with the index, and an unreadable entry.
    cut.resize(cut.size() / 2);
    ControllerRig rig;
    rig.adapter().setProfiles(0, {profileNamed("Home"), cut});
    rig.connect();
    EXPECT_EQ(rig.await([&] { rig.controller->readProfile(1); }).payload, ok(false, 1));
    ASSERT_EQ(rig.controller->profiles().count(1), 1u);
    EXPECT_TRUE(rig.controller->profiles().at(1)->isUnreadable());
    EXPECT_EQ(rig.controller->profiles().at(1)->profileName(), "")
        << "nothing of the refused dataset is kept";
}

TEST(ControllerSession, AddReplaceAndDeleteKeepTheMapAndTheCountsInStep) {
    ControllerRig rig;
    rig.adapter().setProfiles(0, {profileNamed("Old")});
    rig.connect();
    rig.await([&] { rig.controller->readResponderCfg(); });
    rig.await([&] { rig.controller->readProfile(0); });
    ASSERT_EQ(rig.controller->responderCfg()->profileCount, 1u);

    // The edit mode decides what storeProfile does. Adding sends the parameters {0, 1} and
    // announces kSaveProfile; replacing sends the current index with 0 and announces kEditProfile.
    // Set the mode before creating the edit profile, because in kEditCurrent that profile starts
    // as a copy of the current one.
    rig.controller->setEditMode(AdapterController::kEditAdd);
    rig.controller->newEditProfile()->setProfileName("New");
    const Signal saved = rig.await([&] { rig.controller->storeProfile(*rig.controller->editProfile()); });
    EXPECT_EQ(saved.name, signals::kSaveProfile);
    EXPECT_EQ(saved.payload, ok(true));
    EXPECT_EQ(rig.controller->responderCfg()->profileCount, 2u) << "an addition counts like a deletion";
    // Storing has raised the count already, but the map changes only here: the edit profile moves
    // in at index 0, "Old" shifts from 0 to 1, and no edit profile is left. Until this call the
    // map is one entry behind the count.
    rig.controller->commitAddedProfile();
    EXPECT_EQ(rig.controller->editProfile(), nullptr);
    EXPECT_EQ(rig.controller->profiles().at(0)->profileName(), "New");
    EXPECT_EQ(rig.controller->profiles().at(1)->profileName(), "Old");
    const auto added = rig.adapter().log().back();
    EXPECT_EQ(added.params, (std::vector<uint32_t>{0, 1}));
    ASSERT_EQ(rig.adapter().profiles(0).size(), 2u);

    rig.controller->setEditMode(AdapterController::kEditCurrent);
    // "Old" is at index 1 since the addition, so this is the index that the replace has to send.
    rig.controller->setCurrentProfileIndex(1);
    ConnectionProfile* edit = rig.controller->newEditProfile();
    EXPECT_EQ(edit->profileName(), "Old") << "a copy of the stored profile";
    edit->setProfileName("Renamed");
    const Signal replaced = rig.await([&] { rig.controller->storeProfile(*edit); });
    EXPECT_EQ(replaced.name, signals::kEditProfile);
    EXPECT_EQ(replaced.payload, ok(true));
    // A replace updates the map as part of the store, so no commit follows it as it does after an
    // addition.
    EXPECT_EQ(rig.controller->profiles().at(1)->profileName(), "Renamed");
    EXPECT_EQ(rig.adapter().log().back().params, (std::vector<uint32_t>{1, 0}));

    // A failed replace keeps the edit profile for another try.
    rig.controller->newEditProfile()->setProfileName("Again");
    rig.adapter().inject(kOpStoreProfile, sim::Fault::respond(sim::kRspGeneralError));
    EXPECT_EQ(rig.await([&] { rig.controller->storeProfile(*rig.controller->editProfile()); }).payload,
              ok(false));
    ASSERT_NE(rig.controller->editProfile(), nullptr);
    // The map changes only when the adapter accepted the replacement, so after a failure it still
    // shows what the adapter holds.
    EXPECT_EQ(rig.controller->profiles().at(1)->profileName(), "Renamed");

    EXPECT_EQ(rig.await([&] { rig.controller->deleteProfile(0); }).payload, ok(true, 0));
    EXPECT_EQ(rig.controller->responderCfg()->profileCount, 1u);
    ASSERT_EQ(rig.controller->profiles().size(), 1u);
    // Deleting index 0 moves the later entries down by one: "Renamed" goes from 1 to 0. Indexes
    // held from before a deletion are out of date.
    EXPECT_EQ(rig.controller->profiles().at(0)->profileName(), "Renamed");

    // Storing in no edit mode queues nothing and posts nothing.
    rig.controller->setEditMode(AdapterController::kEditNone);
    const size_t transactions = rig.adapter().log().size();
    const size_t signalsBefore = rig.signals.size();
    rig.controller->storeProfile(*rig.controller->editProfile());
    // Drains the main loop, so that a signal posted by mistake would be recorded before the counts
    // are compared.
    orvel::RunLoop::main().runUntilIdle();
    EXPECT_EQ(rig.adapter().log().size(), transactions);
    EXPECT_EQ(rig.signals.size(), signalsBefore);
}

TEST(ControllerSession, ProfileModeIsGatedByWhatTheAdapterReported) {
    {
        ControllerRig rig;
        rig.connect();
        // Before any query the answer comes at once, inside the call.
        const size_t before = rig.signals.size();
        rig.controller->setProfileMode(1);
        ASSERT_EQ(rig.signals.size(), before + 1);
        EXPECT_EQ(rig.signals.back().name, signals::kSetProfileMode);
        EXPECT_EQ(rig.signals.back().payload, ok(false));
    }
    struct Case {
        const char* what;
        uint16_t op;
        uint32_t value;
        bool fails;
        bool enables;
    };
    // The refused values show that the gate is no simple threshold. Capability levels 2 and 4
    // enable it but 3 does not; hardware type 0x04 does not enable it alone, but does together
    // with 0x02 or 0x08.
    const Case cases[] = {
        {"wizard mode 0x0102", kOpGetWizardMode, 0x0102, false, true},
        {"wizard mode 3", kOpGetWizardMode, 3, false, false},
        {"hardware type 0x04 alone", kOpGetHardwareType, 0x04, false, false},
        {"hardware type 0x06", kOpGetHardwareType, 0x06, false, true},
        {"hardware type 0x0C", kOpGetHardwareType, 0x0C, false, true},
        {"failed hardware type", kOpGetHardwareType, 0x06, true, false},
        {"capability level 2", kOpGetPossessionFaculty, 2, false, true},
        {"capability level 4", kOpGetPossessionFaculty, 4, false, true},
        {"capability level 3", kOpGetPossessionFaculty, 3, false, false},
        {"failed capability level", kOpGetPossessionFaculty, 4, true, false},
    };
    for (const Case& c : cases) {
        ControllerRig rig;
        rig.connect();
        // The two answers not under test are zero, so only the queried one can open the gate.
        rig.adapter().setWizardMode(c.op == kOpGetWizardMode ? c.value : 0);
        rig.adapter().setHardwareType(c.op == kOpGetHardwareType ? c.value : 0);
        rig.adapter().setCapabilityLevel(c.op == kOpGetPossessionFaculty ? c.value : 0);
        if (c.fails) rig.adapter().inject(c.op, sim::Fault::respond(sim::kRspGeneralError));
        const Signal answer = rig.await([&] {
            if (c.op == kOpGetWizardMode) rig.controller->queryWizardMode();
            if (c.op == kOpGetHardwareType) rig.controller->queryHardwareType();
            if (c.op == kOpGetPossessionFaculty) rig.controller->queryPossessionFaculty();
        });
        EXPECT_EQ(answer.payload.ok, !c.fails) << c.what;
        EXPECT_EQ(rig.controller->canSetProfileMode(), c.enables) << c.what;
        int expected = 0;
        int actual = 0;
        if (c.op == kOpGetWizardMode) {
            expected = static_cast<int>(c.value);
            // The wizard mode is taken from the signal's payload, while the other two answers are
            // read back from the controller. The fallback -1 matches no case, so a missing value
            // fails the comparison.
            actual = answer.payload.value.value_or(-1);
        } else if (c.op == kOpGetHardwareType) {
            // A failed query leaves 255, in which the bits of 0x06 are set too. The table still
            // wants the gate closed, so it cannot be derived from these stored flags alone.
            expected = c.fails ? 255 : static_cast<int>(c.value);
            actual = rig.controller->hardwareTypeFlags();
        } else {
            expected = c.fails ? 0 : static_cast<int>(c.value);
            actual = rig.controller->possessionFaculty();
        }
        EXPECT_EQ(actual, expected) << c.what;
        // An open gate must also let the command through: the mode has to arrive at the adapter,
        // not only be answered with true.
        if (c.enables) {
            EXPECT_EQ(rig.await([&] { rig.controller->setProfileMode(1); }).payload, ok(true)) << c.what;
            EXPECT_EQ(rig.adapter().profileMode(), 1u) << c.what;
        }
    }
}

TEST(ControllerSession, CommandsQueuedBackToBackAreAnnouncedTogetherInQueueOrder) {
    ControllerRig rig;
    rig.connect();
    const size_t before = rig.signals.size();
    // Holding the first command keeps the worker busy, so the next two are certain to queue behind
    // it. Without the hold the first could finish and be announced before they were queued.
    rig.adapter().inject(kOpGetWizardMode, sim::Fault::hold());
    rig.controller->queryWizardMode();
    ASSERT_TRUE(rig.adapter().waitUntilHeld(kOpGetWizardMode));
    rig.controller->queryHardwareType();
    rig.controller->completePairing(5);
    // Nothing is announced while the first command still runs.
    orvel::RunLoop::main().runUntilIdle();
    EXPECT_EQ(rig.signals.size(), before);
    size_t transactionsAtFirstSignal = 0;
    // The observer notes the log size at the moment the first signal is delivered. It equals the
    // final size only if the other two commands had run by then.
    rig.center.addObserver(signals::kGetWizardMode, rig.controller.get(), [&](const orvel::Notification&) {
        transactionsAtFirstSignal = rig.adapter().log().size();
    });
    rig.adapter().release(kOpGetWizardMode);
    ASSERT_TRUE(rig.waitForSignals(before + 3));
    EXPECT_EQ(rig.signals[before].name, signals::kGetWizardMode);
    EXPECT_EQ(rig.signals[before + 1].name, signals::kGetNetworkHardwareType);
    EXPECT_EQ(rig.signals[before + 2].name, signals::kCompletePairing);
    EXPECT_EQ(transactionsAtFirstSignal, rig.adapter().log().size())
        << "all three ran before the first was announced";
    // The adapter ends up with 0x2001, the PTP response code for OK, and not with the 5 passed in.
    EXPECT_EQ(rig.adapter().pairingResult(), 0x2001u) << "pairing completed with the flag 5";
}

TEST(ControllerSession, ResponderConfigurationTooShortIsAFailureWithNothingKept) {
    ControllerRig rig;
    rig.connect();
    std::vector<uint8_t> full = rig.adapter().responderDataset();
    // 30 bytes are too few for the dataset. The transaction itself succeeds, so the controller has
    // to notice the length and leave responderCfg null rather than keep a half-filled one.
    rig.adapter().setResponderDataset(std::vector<uint8_t>(full.begin(), full.begin() + 30));
    EXPECT_EQ(rig.await([&] { rig.controller->readResponderCfg(); }).payload, ok(false));
    EXPECT_EQ(rig.controller->responderCfg(), nullptr);
    rig.adapter().setResponderDataset(full);
    EXPECT_EQ(rig.await([&] { rig.controller->readResponderCfg(); }).payload, ok(true));
    // The first three GUID fields are stored low byte first and the last eight bytes in order, so
    // bytes running from A0 to AF print as A3A2A1A0-A5A4-A7A6 and then A8A9 onwards.
    EXPECT_EQ(rig.controller->adapterGuidText(), "{A3A2A1A0-A5A4-A7A6-A8A9-AAABACADAEAF}");
}

TEST(ControllerSession, ReleasingTheCamera) {
    ControllerRig rig;
    rig.adapter().setProfiles(0, {profileNamed("Home")});
    // Without a camera the answer comes inside the call, and nothing is cleared.
    const size_t before = rig.signals.size();
    rig.controller->releaseCamera();
    ASSERT_EQ(rig.signals.size(), before + 1);
    EXPECT_EQ(rig.signals.back().name, signals::kCameraReleased);
    EXPECT_EQ(rig.signals.back().payload.count(), 0u);

    rig.connect();
    rig.await([&] { rig.controller->readResponderCfg(); });
    rig.await([&] { rig.controller->readProfile(0); });
    const Signal released = rig.await([&] { rig.controller->releaseCamera(); });
    EXPECT_EQ(released.name, signals::kCameraReleased);
    EXPECT_EQ(released.payload.count(), 0u);
    // Camera, session, profiles and responder configuration go together. Anything left over would
    // be taken for the data of the next camera.
    EXPECT_FALSE(rig.controller->hasCamera());
    EXPECT_FALSE(rig.desk.device->hasOpenSession());
    EXPECT_TRUE(rig.controller->profiles().empty());
    EXPECT_EQ(rig.controller->responderCfg(), nullptr);
    // Vendor commands need the camera: none is queued now.
    const size_t transactions = rig.adapter().log().size();
    rig.controller->queryWizardMode();
    orvel::RunLoop::main().runUntilIdle();
    EXPECT_EQ(rig.adapter().log().size(), transactions);
}

TEST(ControllerState, CommitAndRemoveKeepTheIndexesWithoutGaps) {
    ControllerRig rig;
    rig.adapter().setProfiles(0, {profileNamed("A"), profileNamed("B"), profileNamed("C")});
    rig.connect();
    for (int i = 0; i < 3; ++i) rig.await([&] { rig.controller->readProfile(i); });
    // Taking out "B" at 1 moves "C" from 2 to 1.
    rig.controller->removeProfileAt(1);
    ASSERT_EQ(rig.controller->profiles().size(), 2u);
    EXPECT_EQ(rig.controller->profiles().at(1)->profileName(), "C");
    rig.controller->newEditProfile()->setProfileName("N");
    // The new profile enters at 0 and pushes the others up, so A, C becomes N, A, C. A second
    // commit below gives A, N, A, C, where the name "A" stands at 0 and 2.
    rig.controller->commitAddedProfile();
    ASSERT_EQ(rig.controller->profiles().size(), 3u);
    EXPECT_EQ(rig.controller->profiles().at(0)->profileName(), "N");
    EXPECT_EQ(rig.controller->profiles().at(1)->profileName(), "A");
    EXPECT_EQ(rig.controller->profiles().at(2)->profileName(), "C");
    rig.controller->newEditProfile()->setProfileName("A");
    rig.controller->commitAddedProfile();
    EXPECT_EQ(rig.controller->findProfileIndex("A"), 0) << "the lowest index of a shared name";
}

TEST(ControllerState, ImportedEditProfileTakesVersion300FromTheCapabilityLevel) {
    ControllerRig rig;
    rig.connect();
    rig.controller->setEditMode(AdapterController::kEditImported);
    rig.controller->setEditProfile(std::make_unique<ConnectionProfile>());
    // 100 differs from the expected 300, so the check below can pass only if the capability query
    // raised the version of the imported profile.
    rig.controller->editProfile()->setVersion(100);
    rig.adapter().setCapabilityLevel(4);
    rig.await([&] { rig.controller->queryPossessionFaculty(); });
    EXPECT_EQ(rig.controller->editProfile()->version(), 300);
    EXPECT_EQ(ConnectionProfile().version(), 300) << "new profiles follow the level too";
}

// The program ends while a camera search waits for the device's answer, which comes through the
// main loop: that loop does not turn while the controller waits for its worker, so the search has
// to give up. In a child process, so that a controller that never ends fails the test instead of
// holding it.
TEST(ControllerShutdown, EndsWhileACameraSearchWaitsForTheDevicesAnswer) {
    // The child works on its own copy of the process. It reports through its exit code, since a
    // failed expectation there would not reach the parent's results, and it leaves with _exit so
    // that the exit handlers inherited from the test program do not run twice.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        {
            ControllerRig rig;
            orvel::RunLoop::main().runUntilIdle();  // the browser's report: the devices are known
            rig.controller->findCamera(0);
            // The worker asked for the session; its answer waits on the main loop, which stays still.
            if (!waitFor([&] { return rig.desk.device->openRequests() == 1; })) _exit(2);
            // This is the step under test: the destructor has to return although nothing turns the
            // main loop and the answer to the open request can never be delivered.
            rig.controller.reset();
        }
        _exit(0);
    }
    int status = 0;
    // WNOHANG makes each check return at once, so waitFor can give up in the end. A blocking
    // waitpid would hang together with the child.
    const bool ended = waitFor([&] { return waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
        kill(child, SIGKILL);
        // Collects the killed child, so that no zombie process stays behind.
        waitpid(child, &status, 0);
    }
    EXPECT_TRUE(ended) << "the controller did not end";
    // Checked only for a child that ended by itself; a killed one has been reported by the line
    // above. Exit code 2 means that the search never asked for the session.
    EXPECT_TRUE(!ended || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
}

// Shutting down with commands still queued: they run in order, then the camera's release closes
// the session.
TEST(ControllerShutdown, RunsTheQueuedCommandsThenReleasesTheCamera) {
    ControllerRig rig;
    rig.connect();
    rig.adapter().clearLog();
    rig.controller->queryWizardMode();
    rig.controller->queryHardwareType();
    rig.controller->completePairing(5);
    rig.controller->shutdown();  // returns once the worker ended
    std::vector<uint16_t> ran;
    // The worker has ended, so the log is complete and can be read without waiting or turning the
    // main loop.
    for (const auto& transaction : rig.adapter().log()) ran.push_back(transaction.opCode);
    EXPECT_EQ(ran, (std::vector<uint16_t>{kOpGetWizardMode, kOpGetHardwareType, kOpCompletePairing}));
    EXPECT_FALSE(rig.desk.device->hasOpenSession());
    EXPECT_FALSE(rig.controller->hasCamera());
}
