// The adapter's request sequences the pages share, against the simulated adapter and without a
// window: the requests each sends in order, the typed result it ends with, the controller's named
// notifications still posted on the way, and an answer that reaches a sequence already gone.
#include "AdapterSequences.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Adapter/AdapterPasswordStore.h"
#include "Adapter/ConnectionProfile.h"
#include "Adapter/VendorCommands.h"
#include "AdapterModes.h"
#include "ControllerRig.h"
#include "TestPlaces.h"

using namespace lumetra;
using namespace lumetra::test;

namespace {

// Key of the stored password in the memory store. Connecting signs in with what is stored under
// this text, so its braces, case and digit order must match the name the controller looks up.
const std::string kAdapter = "{A3A2A1A0-A5A4-A7A6-A8A9-AAABACADAEAF}";  // the simulated adapter's GUID

// Joins a controller over the simulated adapter, an in-memory password store and one set of
// sequences. A case starts a sequence with a completion that fills an optional, lets awaitResult
// turn the main loop until it is filled, then compares the result, the operations the adapter
// logged and the signals the rig recorded.
class Sequences : public ::testing::Test {
public:
    // The application folder decides whether this computer's identifier can be had: it comes from
    // the transport beside the application.
    explicit Sequences(std::filesystem::path applicationFolder = "/nonexistent")
        : rig(0, 0, std::move(applicationFolder)) {
        // The store is swapped through a free function rather than through the controller, so the
        // swap outlasts the fixture unless the destructor takes it back.
        passwordStore::useMemoryStore(passwords);
        rig.adapter().setPassword(u"secret");
        // As a real adapter: its configuration is read before sign-in, to find the stored password.
        rig.adapter().setNeedsAuthentication(
            {kOpChangePassword, kOpSetResponderCfg, kOpGetProfile, kOpStoreProfile, kOpDeleteProfile});
        // Equal to the adapter's own password set above, so connecting signs in unless a case
        // changes one of the two.
        passwords->passwords[kAdapter] = "secret";
    }
    // This body runs before the members are destroyed, so rig.controller can still be used here.
    ~Sequences() override {
        passwordStore::useMemoryStore(nullptr);
        rig.controller->setSettingMode(0);
    }

    // Runs the main loop until `result` is set.
    template <typename Result>
    Result awaitResult(const std::optional<Result>& result) {
        // A non-fatal check, because a fatal one needs a function that returns void. After a
        // timeout the caller gets a default Result and its own expectations still run, instead of
        // reading an empty optional.
        EXPECT_TRUE(
            orvel::RunLoop::main().runUntil([&] { return result.has_value(); }, std::chrono::seconds(20)));
        return result.value_or(Result{});
    }
    void findCamera() {
        // A fatal failure here leaves findCamera alone; the calling test goes on with its next
        // statement.
        ASSERT_EQ(rig.await([&] { rig.controller->findCamera(0); }).payload, ok(true));
    }
    // The vendor operations the adapter received since the last clearLog.
    std::vector<std::uint16_t> sentOps() {
        std::vector<std::uint16_t> ops;
        // Codes below 0x9000 are left out, so standard camera operations do not disturb the
        // expected lists: 0x9000 is kept, 0x8FFF is not. Order and repeats are kept, so a request
        // sent twice shows up twice.
        for (const auto& t : rig.adapter().log())
            if (t.opCode >= 0x9000) ops.push_back(t.opCode);
        return ops;
    }
    // Names of the signals recorded from position `from` on. With `from` taken as
    // rig.signals.size() before a sequence starts, the result holds what was posted since then,
    // and is empty if nothing was.
    std::vector<std::string> signalNames(std::size_t from) const {
        std::vector<std::string> names;
        for (std::size_t i = from; i < rig.signals.size(); ++i) names.push_back(rig.signals[i].name);
        return names;
    }

    // Declared before `sequences`, which is built from its controller and center. Members are
    // destroyed in reverse order, so the sequences go before the controller they refer to.
    ControllerRig rig;
    // Shared with the password store, so a case can change a stored password here and the next
    // sign-in sees it.
    std::shared_ptr<passwordStore::MemoryStore> passwords = std::make_shared<passwordStore::MemoryStore>();
    AdapterSequences sequences{*rig.controller, rig.center};
};

TEST_F(Sequences, TheCameraCheckFindsTheCameraAndAsksItsHardware) {
    struct Case {
        const char* name;
        AdapterSequences::CameraStart start;
        // Runs after the round's common reset and before the signals are counted, so what it posts
        // is not part of the expected list.
        std::function<void(Sequences&)> arrange;
        CameraCheck expected;
        std::vector<std::string> signals;
    };
    // The cases separate two kinds of failure. Without a camera nothing is asked and the flags
    // stay 0. With a camera whose hardware query fails, cameraFound is true, hardwareAnswered is
    // false and the flags fall back to 0x04 instead of the 0x06 the simulated adapter answers.
    const Case cases[] = {
        {"released and found again",
         AdapterSequences::CameraStart::kReleaseFirst,
         [](Sequences&) {},
         {true, true, 0x06},
         {signals::kCameraReleased, signals::kCameraFound, signals::kGetPossessionFaculty,
          signals::kGetNetworkHardwareType}},
        {"the open camera asked at once",
         AdapterSequences::CameraStart::kUseOpenCamera,
         [](Sequences& t) { t.findCamera(); },
         {true, true, 0x06},
         {signals::kGetPossessionFaculty, signals::kGetNetworkHardwareType}},
        {"a failed hardware query counts as the first model",
         AdapterSequences::CameraStart::kUseOpenCamera,
         [](Sequences& t) {
             // The fault replaces one answer. No camera is open in this round, so kUseOpenCamera
             // has to find it first, which is why kCameraFound is expected without kCameraReleased
             // before it.
             t.rig.adapter().inject(kOpGetHardwareType, sim::Fault::respond(sim::kRspGeneralError));
         },
         {true, false, 0x04},
         {signals::kCameraFound, signals::kGetPossessionFaculty, signals::kGetNetworkHardwareType}},
        {"no camera",
         AdapterSequences::CameraStart::kReleaseFirst,
         [](Sequences&) { setSupportedProductIds({0x0111}); },
         {false, false, 0},
         {signals::kCameraReleased, signals::kCameraFound}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier round may leave the camera open. Without this release the third case would
        // start with an open camera and post no kCameraFound.
        if (rig.controller->hasCamera()) rig.await([&] { rig.controller->releaseCamera(); });
        // Must come before arrange, because the "no camera" case narrows the list to 0x0111, which
        // the simulated adapter does not match.
        setSupportedProductIds({0x0111, sim::kSimulatedProductId});
        c.arrange(*this);
        // Taken after arrange: the second case finds the camera there, and counting that signal
        // would put a kCameraFound in front of its two expected names.
        const std::size_t before = rig.signals.size();
        std::optional<CameraCheck> result;
        sequences.checkCamera(c.start, [&](const CameraCheck& check) { result = check; });
        const CameraCheck check = awaitResult(result);
        EXPECT_EQ(check.cameraFound, c.expected.cameraFound);
        EXPECT_EQ(check.hardwareAnswered, c.expected.hardwareAnswered);
        EXPECT_EQ(check.hardwareFlags, c.expected.hardwareFlags);
        EXPECT_EQ(signalNames(before), c.signals) << "the controller's notifications stay posted";
    }
}

TEST_F(Sequences, TheWizardModeIsAskedOfTheCameraFoundAgain) {
    struct Case {
        const char* name;
        std::function<void(Sequences&)> arrange;
        bool cameraFound;
        // Empty when the mode was not learned, either because no camera was found or because the
        // query was refused; cameraFound tells the two apart.
        std::optional<int> mode;
        std::vector<std::string> signals;
    };
    const Case cases[] = {
        {"answered",
         [](Sequences& t) { t.rig.adapter().setWizardMode(2); },
         true,
         2,
         {signals::kCameraReleased, signals::kCameraFound, signals::kGetWizardMode}},
        {"refused",
         [](Sequences& t) {
             // The adapter holds a mode even though it refuses the query, so the empty result
             // comes from the refusal and not from a mode that was not set.
             t.rig.adapter().setWizardMode(2);
             t.rig.adapter().inject(kOpGetWizardMode, sim::Fault::respond(sim::kRspGeneralError));
         },
         true,
         std::nullopt,
         {signals::kCameraReleased, signals::kCameraFound, signals::kGetWizardMode}},
        {"no camera",
         [](Sequences&) { setSupportedProductIds({0x0111}); },
         false,
         std::nullopt,
         {signals::kCameraReleased, signals::kCameraFound}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sequence starts with an open camera in each round, so "no camera" shows that
        // askWizardMode lets go of it and searches again instead of using the one it had.
        findCamera();
        c.arrange(*this);
        const std::size_t before = rig.signals.size();
        std::optional<WizardModeLook> result;
        sequences.askWizardMode([&](const WizardModeLook& look) { result = look; });
        const WizardModeLook look = awaitResult(result);
        EXPECT_EQ(look.cameraFound, c.cameraFound);
        EXPECT_EQ(look.mode, c.mode);
        EXPECT_EQ(signalNames(before), c.signals);
        // Put back at the end of the round, since findCamera at the top of a round needs the
        // simulated product identifier.
        setSupportedProductIds({0x0111, sim::kSimulatedProductId});
    }
}

TEST_F(Sequences, ConnectingReadsTheConfigurationThenSignsInWithTheStoredPassword) {
    struct Case {
        const char* name;
        std::optional<int> profileMode;
        std::function<void(Sequences&)> arrange;
        bool configurationRead;
        // Three outcomes: true for signed in, false for a password the adapter refused, empty when
        // sign-in was not tried because the configuration could not be read.
        std::optional<bool> signedIn;
        std::vector<std::uint16_t> ops;
    };
    // The profile mode is missing from the expected operations even where one is given, since no
    // hardware query has run yet in this test. Reading the configuration is what sign-in depends
    // on: once that fails, kOpAuthenticate is not sent.
    const Case cases[] = {
        // Before any query the controller refuses the mode at once, inside the call; the sequence
        // hears it and goes on.
        {"mode refused at once",
         kLm8ProfileMode,
         [](Sequences&) {},
         true,
         true,
         {kOpGetResponderCfg, kOpAuthenticate}},
        {"no mode", std::nullopt, [](Sequences&) {}, true, true, {kOpGetResponderCfg, kOpAuthenticate}},
        {"stored password outdated",
         std::nullopt,
         [](Sequences& t) { t.passwords->passwords[kAdapter] = "outdated"; },
         true,
         false,
         {kOpGetResponderCfg, kOpAuthenticate}},
        {"configuration unread",
         kLm8ProfileMode,
         [](Sequences& t) {
             t.rig.adapter().inject(kOpGetResponderCfg, sim::Fault::respond(sim::kRspGeneralError));
         },
         false,
         std::nullopt,
         {kOpGetResponderCfg}},
    };
    findCamera();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the "outdated" password of an earlier round before arrange may change it again.
        passwords->passwords[kAdapter] = "secret";
        c.arrange(*this);
        rig.adapter().clearLog();
        std::optional<Connection> result;
        sequences.connect(c.profileMode, [&](const Connection& connection) { result = connection; });
        const Connection connection = awaitResult(result);
        EXPECT_EQ(connection.configurationRead, c.configurationRead);
        EXPECT_EQ(connection.signedIn, c.signedIn);
        EXPECT_EQ(sentOps(), c.ops);
    }

    // Once the adapter told its hardware, the mode goes to it first.
    std::optional<CameraCheck> check;
    // This hardware query makes the difference to the rounds above: after it the controller sends
    // the profile mode to the adapter instead of refusing it inside the call.
    sequences.checkCamera(AdapterSequences::CameraStart::kUseOpenCamera, [&](const auto& c) { check = c; });
    awaitResult(check);
    rig.adapter().clearLog();
    std::optional<Connection> result;
    sequences.connect(kLm9ProfileMode, [&](const Connection& connection) { result = connection; });
    EXPECT_EQ(awaitResult(result).signedIn, true);
    EXPECT_EQ(sentOps(),
              (std::vector<std::uint16_t>{kOpSetProfileMode, kOpGetResponderCfg, kOpAuthenticate}));
    // Looks at the whole log, not just the vendor operations, so it also holds that the mode was
    // the first request of any kind after clearLog.
    EXPECT_EQ(rig.adapter().log().front().params.at(0), static_cast<std::uint32_t>(kLm9ProfileMode));
}

TEST_F(Sequences, AStoppedSequenceEndsWithTheAnswerInFlight) {
    findCamera();
    rig.adapter().clearLog();
    std::optional<Connection> connected;
    sequences.connect(std::nullopt, [&](const Connection& connection) { connected = connection; });
    // Called before the main loop turns again, so the configuration request is already sent and
    // its answer not yet handled. The answer still counts, which gives configurationRead true, but
    // the sign-in that would follow is not sent.
    sequences.stop();
    const Connection connection = awaitResult(connected);
    EXPECT_TRUE(connection.configurationRead);
    EXPECT_EQ(connection.signedIn, std::nullopt);
    EXPECT_EQ(sentOps(), (std::vector<std::uint16_t>{kOpGetResponderCfg})) << "nothing more was asked";

    rig.adapter().clearLog();
    std::optional<SignIn> signedIn;
    sequences.signIn("secret", AdapterSequences::ProfileModeStep::kKeepProfileMode,
                     [&](const SignIn& signIn) { signedIn = signIn; });
    sequences.stop();
    EXPECT_TRUE(awaitResult(signedIn).signedIn);
    // The configuration would have been read next. Stopping keeps the sign-in that was already
    // under way and drops that step.
    EXPECT_FALSE(signedIn->configurationRead);
    EXPECT_EQ(sentOps(), (std::vector<std::uint16_t>{kOpAuthenticate}));

    // A new sequence is not stopped; keeping the profile mode reads the configuration at once.
    rig.adapter().clearLog();
    // Without the reset awaitResult would return at once with the answer of the stopped sign-in.
    signedIn.reset();
    sequences.signIn("secret", AdapterSequences::ProfileModeStep::kKeepProfileMode,
                     [&](const SignIn& signIn) { signedIn = signIn; });
    EXPECT_TRUE(awaitResult(signedIn).configurationRead);
    EXPECT_EQ(sentOps(), (std::vector<std::uint16_t>{kOpAuthenticate, kOpGetResponderCfg}));
}

TEST_F(Sequences, SigningInSetsTheModeOfTheChosenHardwareAndReadsTheConfiguration) {
    findCamera();
    std::optional<CameraCheck> check;
    // The controller has to know the hardware before it sends a profile mode. Without this check
    // kOpSetProfileMode would be missing from the expected lists.
    sequences.checkCamera(AdapterSequences::CameraStart::kUseOpenCamera, [&](const auto& c) { check = c; });
    awaitResult(check);
    // Selects the profile mode that sign-in sends afterwards; the last check of this test reads it
    // back from the log.
    rig.controller->setSettingMode(kCameraEthernetSettingMode);
    struct Case {
        const char* name;
        std::string password;
        std::function<void(Sequences&)> arrange;
        bool signedIn, configurationRead;
        std::vector<std::uint16_t> ops;
    };
    // A refused password ends the sequence after one request. A refused profile mode does not: the
    // configuration is still read and the sign-in stands. A configuration that cannot be read
    // leaves signedIn true as well.
    const Case cases[] = {
        {"refused", "wrong", [](Sequences&) {}, false, false, {kOpAuthenticate}},
        {"taken",
         "secret",
         [](Sequences&) {},
         true,
         true,
         {kOpAuthenticate, kOpSetProfileMode, kOpGetResponderCfg}},
        {"mode refused",
         "secret",
         [](Sequences& t) {
             t.rig.adapter().inject(kOpSetProfileMode, sim::Fault::respond(sim::kRspGeneralError));
         },
         true,
         true,
         {kOpAuthenticate, kOpSetProfileMode, kOpGetResponderCfg}},
        {"configuration unread",
         "secret",
         [](Sequences& t) {
             t.rig.adapter().inject(kOpGetResponderCfg, sim::Fault::respond(sim::kRspGeneralError));
         },
         true,
         false,
         {kOpAuthenticate, kOpSetProfileMode, kOpGetResponderCfg}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        rig.adapter().clearLog();
        std::optional<SignIn> result;
        sequences.signIn(c.password, AdapterSequences::ProfileModeStep::kSetProfileMode,
                         [&](const SignIn& signIn) { result = signIn; });
        const SignIn signIn = awaitResult(result);
        EXPECT_EQ(signIn.signedIn, c.signedIn);
        EXPECT_EQ(signIn.configurationRead, c.configurationRead);
        EXPECT_EQ(sentOps(), c.ops);
    }
    // Uses the log of the last round: entry 0 is the sign-in, entry 1 the profile mode, and its
    // first parameter must match the setting mode chosen above.
    EXPECT_EQ(rig.adapter().log().at(1).params.at(0), static_cast<std::uint32_t>(kCameraEthernetProfileMode));
}

TEST_F(Sequences, AResetSignsInWithTheEmptyPasswordAndAChangeTellsWhetherItWasTaken) {
    findCamera();
    struct Case {
        const char* name;
        std::function<void(Sequences&)> arrange;
        // Kept apart because the reset can succeed while the sign-in after it fails.
        bool reset, signedIn;
        std::u16string password;  // the adapter's afterwards
    };
    const Case cases[] = {
        {"refused",
         [](Sequences& t) {
             t.rig.adapter().inject(kOpResetPassword, sim::Fault::respond(sim::kRspGeneralError));
         },
         false, false, u"secret"},
        {"empty password refused",
         [](Sequences& t) {
             // The reset has taken effect by the time sign-in is refused, so the adapter's
             // password is empty although signedIn is false.
             t.rig.adapter().inject(kOpAuthenticate, sim::Fault::respond(sim::kAccessDenied));
         },
         true, false, u""},
        {"taken", [](Sequences&) {}, true, true, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A successful reset empties the adapter's password, so it is set again for the next
        // round; otherwise "refused" could not be told from "taken" by the password left behind.
        rig.adapter().setPassword(u"secret");
        c.arrange(*this);
        std::optional<PasswordReset> result;
        sequences.resetPasswordAndSignIn([&](const PasswordReset& reset) { result = reset; });
        const PasswordReset reset = awaitResult(result);
        EXPECT_EQ(reset.reset, c.reset);
        EXPECT_EQ(reset.signIn.signedIn, c.signedIn);
        EXPECT_EQ(rig.adapter().password(), c.password);
    }

    // kOpChangePassword is one of the operations the fixture puts behind a sign-in, and the last
    // reset round ended signed in. A wrong old password must answer false and leave "secret" in
    // place.
    for (const bool right : {false, true}) {
        rig.adapter().setPassword(u"secret");
        std::optional<bool> changed;
        sequences.changePassword(right ? "secret" : "wrong", "fresh", [&](bool taken) { changed = taken; });
        EXPECT_EQ(awaitResult(changed), right);
        EXPECT_EQ(rig.adapter().password(), right ? u"fresh" : u"secret");
    }
}

TEST_F(Sequences, AProfileReadTellsItsIndexAlsoWhenItFailed) {
    findCamera();
    std::optional<SignIn> signedIn;
    sequences.signIn("secret", AdapterSequences::ProfileModeStep::kSetProfileMode,
                     [&](const SignIn& signIn) { signedIn = signIn; });
    ASSERT_TRUE(awaitResult(signedIn).configurationRead);
    ConnectionProfile profile;
    profile.setProfileName("Studio");
    profile.setProfileType(1);
    rig.adapter().setProfiles(kCameraEthernetProfileMode, {profile.dataset(), profile.dataset()});
    std::optional<bool> modeSet;
    sequences.setProfileMode(kCameraEthernetProfileMode, [&](bool set) { modeSet = set; });
    // Waits for the sequence to end before the next one starts; whether the mode was taken is not
    // checked here.
    awaitResult(modeSet);
    rig.adapter().inject(kOpGetProfile, sim::Fault::respond(sim::kRspGeneralError));
    // The single fault hits the first read, so index 1 fails and index 0 succeeds. Failing on
    // index 1 matters: a failed read that reported 0 could not be told from an index that was not
    // filled in.
    for (const auto& [index, read] : {std::pair{1, false}, std::pair{0, true}}) {
        std::optional<ProfileRead> result;
        sequences.readProfile(index, [&](const ProfileRead& answer) { result = answer; });
        const ProfileRead answer = awaitResult(result);
        EXPECT_EQ(answer.read, read) << index;
        EXPECT_EQ(answer.index, index);
    }
    // Two entries although one of the reads failed, so the length of the list does not count
    // successful reads.
    EXPECT_EQ(rig.controller->profiles().size(), 2u);
}

TEST_F(Sequences, StoringAndDeletingSetTheModeFirstAndTellTheAdaptersAnswer) {
    findCamera();
    std::optional<SignIn> signedIn;
    sequences.signIn("secret", AdapterSequences::ProfileModeStep::kKeepProfileMode,
                     [&](const SignIn& signIn) { signedIn = signIn; });
    ASSERT_TRUE(awaitResult(signedIn).configurationRead);
    auto& session = *rig.controller;

    // Without an edit profile nothing is stored.
    rig.adapter().clearLog();
    // An edit mode alone is not enough: newEditProfile has not been called, so the sequence
    // answers noProfile and sends nothing.
    session.setEditMode(AdapterController::kEditAdd);
    std::optional<ProfileStore> store;
    sequences.storeEditProfile([&](const ProfileStore& answer) { store = answer; });
    EXPECT_TRUE(awaitResult(store).noProfile);
    EXPECT_TRUE(sentOps().empty()) << "the mode is refused inside the call before any query";

    struct Case {
        const char* name;
        int editMode;
        bool fault;
        // `added` follows the edit mode and not the outcome: the refused case expects stored false
        // and added true.
        bool stored, added;
    };
    const Case cases[] = {
        {"added", AdapterController::kEditAdd, false, true, true},
        {"replaced", AdapterController::kEditCurrent, false, true, false},
        {"refused", AdapterController::kEditAdd, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.setEditMode(c.editMode);
        session.setCurrentProfileIndex(0);
        // A new edit profile for the round, named after its case, so that no round depends on what
        // the one before left in it.
        session.newEditProfile()->setProfileName(c.name);
        if (c.fault) rig.adapter().inject(kOpStoreProfile, sim::Fault::respond(sim::kRspStoreFull));
        rig.adapter().clearLog();
        // `store` is shared by the rounds and still holds the last answer, which awaitResult would
        // take for the new one.
        store.reset();
        sequences.storeEditProfile([&](const ProfileStore& answer) { store = answer; });
        const ProfileStore answer = awaitResult(store);
        EXPECT_EQ(answer.stored, c.stored);
        EXPECT_EQ(answer.added, c.added);
        EXPECT_FALSE(answer.noProfile);
        // The hardware has not been queried in this test, so the mode step ends inside the
        // controller and the store is the one vendor operation sent.
        EXPECT_EQ(sentOps(), (std::vector<std::uint16_t>{kOpStoreProfile}));
    }

    // The refused deletion comes first, so profile 0 is still there for the second round to
    // delete. The index is told in both.
    for (const auto& [fault, deleted] : {std::pair{true, false}, std::pair{false, true}}) {
        if (fault) rig.adapter().inject(kOpDeleteProfile, sim::Fault::respond(sim::kRspGeneralError));
        std::optional<ProfileDeletion> deletion;
        sequences.deleteProfile(0, [&](const ProfileDeletion& answer) { deletion = answer; });
        const ProfileDeletion answer = awaitResult(deletion);
        EXPECT_EQ(answer.deleted, deleted);
        EXPECT_EQ(answer.index, 0);
    }
}

// A paired store started from a fresh edit state, with what it should answer and send.
struct PairedStoreCase {
    const char* name;
    // Starts the sequence under test and passes it the completion, which must be called once with
    // whether the profile was stored.
    std::function<void(Sequences&, std::function<void(bool)>)> start;
    bool stored;
    std::vector<std::uint16_t> sent;
};

// Signed in, with one profile on the adapter: the one a pairing replaces. Runs each case and checks
// its answer, what it sent and what the adapter holds after it.
void runPairedStores(Sequences& t, const std::vector<PairedStoreCase>& cases) {
    t.findCamera();
    std::optional<SignIn> signedIn;
    t.sequences.signIn("secret", AdapterSequences::ProfileModeStep::kKeepProfileMode,
                       [&](const SignIn& signIn) { signedIn = signIn; });
    ASSERT_TRUE(t.awaitResult(signedIn).configurationRead);
    ConnectionProfile profile;
    profile.setProfileName("Studio");
    t.rig.adapter().setProfiles(kCameraEthernetProfileMode, {profile.dataset()});
    std::optional<bool> modeSet;
    t.sequences.setProfileMode(kCameraEthernetProfileMode, [&](bool set) { modeSet = set; });
    t.awaitResult(modeSet);
    auto& session = *t.rig.controller;
    for (const PairedStoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts without an edit mode, so it is up to the paired store to replace profile 0. If it
        // added one instead, the size check below would find 2.
        session.setEditMode(AdapterController::kEditNone);
        session.setCurrentProfileIndex(0);
        // Gives storePairedEditProfile a profile to store; the cases for the current profile read
        // theirs from the adapter.
        session.newEditProfile();
        t.rig.adapter().clearLog();
        std::optional<bool> stored;
        c.start(t, [&](bool answer) { stored = answer; });
        EXPECT_EQ(t.awaitResult(stored), c.stored);
        EXPECT_EQ(t.sentOps(), c.sent);
        const auto onTheAdapter = t.rig.adapter().profiles(kCameraEthernetProfileMode);
        // Fatal because the next lines read entry 0.
        ASSERT_EQ(onTheAdapter.size(), 1u) << "replaced, not added";
        ConnectionProfile kept;
        kept.readDataset(onTheAdapter[0].data(), onTheAdapter[0].size());
        // The profile put on the adapter has no paired hosts, so a count of 1 can only come from
        // the store and 0 shows it was left alone.
        EXPECT_EQ(kept.pairedHosts().size(), c.stored ? 1u : 0u) << "this computer alone, once stored";
        // A successful store leaves a paired profile behind. Without this the next case that
        // stores nothing, such as the stopped one after "current profile", would count 1 host
        // instead of 0.
        t.rig.adapter().setProfiles(kCameraEthernetProfileMode, {profile.dataset()});
    }
}

// The current profile is read before the identifier is needed, so both of its cases send
// kOpGetProfile. The edit profile is already at hand, so its cases end without a request. None of
// the four gets as far as kOpStoreProfile.
TEST_F(Sequences, APairedStoreStoresNothingWithoutTheProfileOrThisComputersIdentifier) {
    // The rig's application folder holds no transport, so this computer's identifier cannot be had.
    runPairedStores(
        *this, {{"current profile unread",
                 [](Sequences& t, auto done) {
                     t.rig.adapter().inject(kOpGetProfile, sim::Fault::respond(sim::kRspGeneralError));
                     t.sequences.storePairedCurrentProfile(std::move(done));
                 },
                 false,
                 {kOpGetProfile}},
                {"current profile read, no identifier",
                 [](Sequences& t, auto done) { t.sequences.storePairedCurrentProfile(std::move(done)); },
                 false,
                 {kOpGetProfile}},
                {"network not joined",
                 [](Sequences& t, auto done) { t.sequences.storePairedEditProfile(false, std::move(done)); },
                 false,
                 {}},
                {"joined, no identifier",
                 [](Sequences& t, auto done) { t.sequences.storePairedEditProfile(true, std::move(done)); },
                 false,
                 {}}});
}

// With the staged transport beside the application, this computer has its identifier.
class PairedStores : public Sequences {
public:
    // The folder goes through the base constructor because the rig takes it when it is built;
    // setting it in this body would come too late.
    PairedStores() : Sequences(orvel::test::stageFolder() + "/lib/orvel") {}
};

// Replacing the current profile takes a read and a store, the edit profile just the store.
// Stopping after the read was sent lets its answer arrive but sends no store, and the completion
// still hears false.
TEST_F(PairedStores, ReplaceTheCurrentProfileUnlessStoppedBeforeTheProfilesAnswer) {
    runPairedStores(
        *this, {{"current profile",
                 [](Sequences& t, auto done) { t.sequences.storePairedCurrentProfile(std::move(done)); },
                 true,
                 {kOpGetProfile, kOpStoreProfile}},
                {"stopped before the profile's answer",
                 [](Sequences& t, auto done) {
                     t.sequences.storePairedCurrentProfile(std::move(done));
                     t.sequences.stop();
                 },
                 false,
                 {kOpGetProfile}},
                {"edit profile, joined",
                 [](Sequences& t, auto done) { t.sequences.storePairedEditProfile(true, std::move(done)); },
                 true,
                 {kOpStoreProfile}}});
}

TEST_F(Sequences, AnAnswerReachesNoSequenceThatWentAndACompletionMayEndItsOwner) {
    findCamera();
    bool called = false;
    auto gone = std::make_unique<AdapterSequences>(*rig.controller, rig.center);
    gone->signIn("secret", AdapterSequences::ProfileModeStep::kSetProfileMode,
                 [&](const SignIn&) { called = true; });
    // Destroyed with the sign-in request still unanswered.
    gone.reset();
    const std::size_t before = rig.signals.size();
    // The controller's next signal shows that the answer did arrive. Without this wait `called`
    // would be false simply because nothing had happened yet.
    ASSERT_TRUE(rig.waitForSignals(before + 1));
    // Lets work that the answer queued run out before the check.
    orvel::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(called);

    // A page that moves on in its completion destroys its sequences inside the answer.
    auto owner = std::make_unique<AdapterSequences>(*rig.controller, rig.center);
    bool ended = false;
    owner->connect(kLm8ProfileMode, [&](const Connection&) {
        // The write to `ended` comes after the sequences are gone. So a sequence has to keep its
        // completion alive for the whole call and must not touch its own members once the call
        // returns.
        owner.reset();
        ended = true;
    });
    EXPECT_TRUE(orvel::RunLoop::main().runUntil([&] { return ended; }, std::chrono::seconds(20)));
    EXPECT_EQ(owner, nullptr);
}

TEST_F(Sequences, EveryReleaseOfTheCameraIsHeardUntilTheSequencesGo) {
    int releases = 0;
    {
        AdapterSequences listening(*rig.controller, rig.center);
        // The callback stays for later releases too: it is set once and hears both releases in
        // this block.
        listening.onCameraReleased([&] { ++releases; });
        rig.controller->releaseCamera();  // without a camera: answered inside the call
        findCamera();
        rig.await([&] { rig.controller->releaseCamera(); });
    }
    // No camera is open, so this too is answered inside the call and needs no wait. A listener
    // that had outlived the block would make the count 3.
    rig.controller->releaseCamera();
    EXPECT_EQ(releases, 2);
}

}  // namespace
