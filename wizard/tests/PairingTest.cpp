// The pairing road (pages 2000, 2010, 2050, 2100) through the driver against the simulated
// adapter in wizard mode 2: the transport gives this computer's identifier and a recording daemon
// client framework takes the registration, or the real one hands it to the daemon Nimbrel.
#include <gtest/gtest.h>

#include <functional>

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "Adapter/HostEntry.h"
#include "Adapter/VendorCommands.h"
#include "FileText.h"
#include "NimbrelBesideTheApplication.h"
#include "PairingEnterPasswordViewController.h"
#include "RoadHarness.h"
#include "orvel/ui/button.h"
#include "orvel/ui/text_field.h"

using namespace lumetra;
using namespace lumetra::test;

namespace {

const std::string& kAdapter = kSimulatedAdapterGuid;
constexpr uint32_t kCompleted = kPairingCompleted;
constexpr uint32_t kAbandoned = kPairingAbandoned;

// The road without typing: the stored password is accepted, so page 2010 is never waited for and
// the program goes from launch to the result page by itself.
TEST_F(PairingRoad, AStoredPasswordAcceptedPairsThisComputerAlone) {
    passwords->passwords[kAdapter] = "secret";
    launch();
    ASSERT_TRUE(waitForPage(2100)) << "on page " << currentPage();
    // Stops the test here if no configuration was kept, before the checks that build on a
    // completed pairing.
    ASSERT_NE(AdapterController::instance().responderCfg(), nullptr);
    EXPECT_EQ(AdapterController::instance().adapterGuidText(), kAdapter);
    EXPECT_EQ(page().caption(), "Pairing finished");
    EXPECT_EQ(page().explanation(), localizedText("STR_PARING_SUCCESS"));
    // This must be an ASSERT, since hosts[0] is read below without a check of its own that the
    // list has an entry.
    ASSERT_TRUE(pairedWithThisComputerAlone());
    const auto hosts = pairedHostsOnTheAdapter();
    EXPECT_EQ(ptpStringToText(hosts[0].name), hostName());
    EXPECT_LE(hosts[0].name.size(), 40u) << "39 characters and the terminator at most";
    EXPECT_NE(fileText(registrationRecord()).find("id " + kAdapter), std::string::npos)
        << "the daemon's client received the adapter";

    EXPECT_FALSE(driver->find<orvel::ui::Button>(kBackButtonTag).isEnabled());
    driver->click("Next");
    EXPECT_TRUE(waitForEnd()) << "Next ends the program";
}

// After a refusal the typed password is selected in its field, so that the next try replaces it
// instead of being appended to it and refused again.
TEST_F(PairingRoad, ARefusedPasswordIsSelectedForTheNextTry) {
    // The simulated adapter accepts "secret", so any other stored password is refused and brings
    // up page 2010.
    passwords->passwords[kAdapter] = "old";
    launch();
    ASSERT_TRUE(waitForPage(2010)) << "on page " << currentPage();
    auto& entry = dynamic_cast<PairingEnterPasswordViewController&>(page());
    auto& field = driver->find<orvel::ui::TextField>(PairingEnterPasswordViewController::kPasswordFieldTag);
    typePassword("wrong");
    driver->pressReturn();
    // The refusal arrives asynchronously. Typing before it has been handled would miss the
    // selection that this test is about.
    ASSERT_TRUE(driver->waitUntil([&] { return entry.errorOccurred(); }));
    EXPECT_EQ(field.window()->firstResponder(), &field);
    // The keys go to whatever has the focus, not to a field named by its tag. With "wrong"
    // selected the first key replaces it; without the selection the field would end up as
    // "wrongsecret".
    driver->typeKeys("secret");
    EXPECT_EQ(entry.password(), "secret") << "the refused password was replaced";
    driver->pressReturn();
    ASSERT_TRUE(waitForPage(2100)) << "on page " << currentPage();
    EXPECT_EQ(passwords->passwords[kAdapter], "secret");
}

// Takes page 2010 through a wrong, an empty and the right password in one visit, and compares the
// password store after the refusal and after the acceptance.
TEST_F(PairingRoad, ARefusedStoredPasswordIsAskedForUntilTheAdapterAcceptsIt) {
    passwords->passwords[kAdapter] = "old";
    launch();
    ASSERT_TRUE(waitForPage(2010)) << "on page " << currentPage();
    auto& entry = dynamic_cast<PairingEnterPasswordViewController&>(page());
    auto& next = driver->find<orvel::ui::Button>(kNextButtonTag);
    auto& field = driver->find<orvel::ui::TextField>(PairingEnterPasswordViewController::kPasswordFieldTag);
    auto& error = driver->find<orvel::ui::TextField>(1003);
    EXPECT_TRUE(field.isSecure());
    EXPECT_FALSE(next.isEnabled());
    EXPECT_TRUE(error.isHidden());

    typePassword("wrong");
    EXPECT_EQ(field.displayedText().find("wrong"), std::string::npos) << "shown as bullets";
    EXPECT_EQ(driver->dump().find("wrong"), std::string::npos) << "never in a dump";
    ASSERT_TRUE(next.isEnabled());
    driver->click("Next");
    ASSERT_TRUE(driver->waitUntil([&] { return entry.errorOccurred(); }));
    EXPECT_EQ(currentPage(), 2010) << "the page stays for another try";
    EXPECT_FALSE(error.isHidden());
    EXPECT_EQ(passwords->passwords[kAdapter], "old") << "a refused password is not stored";

    // The error is still showing from the refusal at this point, so this one change covers both
    // the clearing of the error and the disabling of Next.
    typePassword("");
    EXPECT_FALSE(entry.errorOccurred()) << "typing clears the error";
    EXPECT_FALSE(next.isEnabled()) << "an empty password turns Next off";
    typePassword("secret");
    driver->click("Next");
    ASSERT_TRUE(waitForPage(2100)) << "on page " << currentPage();
    EXPECT_EQ(page().explanation(), localizedText("STR_PARING_SUCCESS"));
    EXPECT_EQ(passwords->passwords[kAdapter], "secret") << "the accepted password is stored";
    EXPECT_EQ(adapter().pairingResult(), kCompleted);
}

// The daemon Nimbrel runs under a test root of its own; the real client framework beside the
// application hands it the adapter once the profile was stored, and nothing when the road fails.
struct DaemonCase {
    const char* name;
    // May be empty. It is tested before the call, because calling an empty std::function throws.
    std::function<void(PairingRoad&)> arrange;
    bool paired;
};
// GoogleTest finds this function by argument-dependent lookup and prints the case by its name
// instead of as raw bytes.
void PrintTo(const DaemonCase& c, std::ostream* out) { *out << c.name; }

class PairingWithTheDaemon : public PairingRoad, public ::testing::WithParamInterface<DaemonCase> {};

TEST_P(PairingWithTheDaemon, TheDaemonListsTheAdapterOnlyOnceItIsPaired) {
    // The daemon is started before the program is launched, so it is already running when the
    // client hands over the adapter.
    orvel::test::NimbrelBesideTheApplication daemon(session.applicationFolder.path());
    ASSERT_TRUE(daemon.start());
    // An empty list at the start means that an entry found later was made by this run.
    ASSERT_TRUE(daemon.listedDevices().empty());
    if (GetParam().arrange) GetParam().arrange(*this);
    launch();
    ASSERT_TRUE(waitForPage(2100)) << "on page " << currentPage();
    EXPECT_EQ(page().explanation(),
              localizedText(GetParam().paired ? "STR_PARING_SUCCESS" : "STR_PARING_FAILED"));
    // Waits for the adapter's answer to the completion before asking the daemon, so that neither
    // an entry nor its absence is read too early.
    ASSERT_TRUE(waitForCompletionAnswer());
    const auto listed = daemon.listedDevices();
    // A failed road must leave no trace in the daemon's live list or in its file. The checks below
    // describe an entry, so the test ends here.
    if (!GetParam().paired) {
        EXPECT_TRUE(listed.empty());
        EXPECT_EQ(fileText(daemon.pairedListFile()).find(kAdapter), std::string::npos);
        return;
    }
    ASSERT_EQ(listed.size(), 1u);
    // Widening character by character is enough because the GUID's text is plain ASCII.
    EXPECT_EQ(listed[0].deviceId, std::wstring(kAdapter.begin(), kAdapter.end()))
        << "under the adapter's GUID";
    ASSERT_NE(AdapterController::instance().responderCfg(), nullptr);
    // The daemon should show the name from the adapter's own configuration, so the expected text
    // is taken from there instead of being written out.
    const std::string name = ptpStringToText(AdapterController::instance().responderCfg()->adapter.name);
    EXPECT_EQ(listed[0].friendlyName, std::wstring(name.begin(), name.end()));
    EXPECT_EQ(listed[0].paired, 1u);
    EXPECT_EQ(listed[0].enabled, 1u);
    EXPECT_NE(fileText(daemon.pairedListFile()).find(kAdapter), std::string::npos)
        << "kept in the daemon's paired list: " << fileText(daemon.pairedListFile());

    // The adapter, in turn, holds this computer.
    EXPECT_TRUE(pairedWithThisComputerAlone());
}

INSTANTIATE_TEST_SUITE_P(
    Roads, PairingWithTheDaemon,
    ::testing::Values(DaemonCase{"Paired", {}, true},
                      DaemonCase{"StoreRefused", [](PairingRoad& r) { r.failNext(kOpStoreProfile); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// One way for the pairing to fail. Setting onEntryPage also changes the route, since the test then
// starts from a stored password that is refused.
struct FailureCase {
    const char* name;
    std::function<void(PairingRoad&)> arrange;
    // Set: the stored password is refused, and this runs on page 2010 before the right one is typed.
    std::function<void(PairingRoad&)> onEntryPage;
};

class PairingFailure : public PairingRoad, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PairingFailure, EndsOnTheResultPageWithTheAdapterToldAndNothingPaired) {
    const FailureCase& c = GetParam();
    // "old" leads over page 2010, where onEntryPage can run; "secret" is accepted and leads on
    // without that page.
    passwords->passwords[kAdapter] = c.onEntryPage ? "old" : "secret";
    if (c.arrange) c.arrange(*this);
    launch();
    if (c.onEntryPage) {
        ASSERT_TRUE(waitForPage(2010)) << "on page " << currentPage();
        // Set only now because page 2000 already reads the configuration once. A failure arranged
        // before the launch would be used up by that read, not by the one that follows the typed
        // password.
        c.onEntryPage(*this);
        typePassword("secret");
        driver->click("Next");
    }
    ASSERT_TRUE(waitForPage(2100)) << "on page " << currentPage();
    EXPECT_EQ(page().explanation(), localizedText("STR_PARING_FAILED"));
    // The adapter must be told that the pairing was given up, whichever step failed.
    EXPECT_EQ(adapter().pairingResult(), kAbandoned);
    const auto hosts = pairedHostsOnTheAdapter();
    // Exactly one host is required before its identifier is read; an added entry for this computer
    // would show up here as a second one.
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts[0].identifier[0], 0x5A) << "the other computer is still the paired host";
    EXPECT_FALSE(std::filesystem::exists(registrationRecord()));
    // The adapter accepted "secret" in this case, yet the store keeps "old": acceptance alone is
    // not enough, the configuration has to be read as well.
    if (c.onEntryPage) {
        EXPECT_EQ(passwords->passwords[kAdapter], "old") << "nothing stored without a configuration";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PairingFailure,
    ::testing::Values(
        FailureCase{"ConfigurationUnread", [](PairingRoad& r) { r.failNext(kOpGetResponderCfg); }, {}},
        FailureCase{"ProfileUnread", [](PairingRoad& r) { r.failNext(kOpGetProfile); }, {}},
        FailureCase{"StoreRefused", [](PairingRoad& r) { r.failNext(kOpStoreProfile); }, {}},
        // Without this computer's identifier a stored profile would pair nothing.
        FailureCase{"NoIdentifierForThisComputer", [](PairingRoad& r) { r.setFrameworks(false, true); }, {}},
        FailureCase{"ConfigurationUnreadAfterTheEnteredPassword",
                    {},
                    [](PairingRoad& r) { r.failNext(kOpGetResponderCfg); }}),
    [](const auto& info) { return std::string(info.param.name); });

// One page on which Cancel is pressed, with the request that keeps the road waiting there.
struct CancelCase {
    const char* name;
    int page;
    std::optional<uint16_t> pending;  // the request the page waits for while Cancel is pressed
};

class PairingCancel : public PairingRoad, public ::testing::WithParamInterface<CancelCase> {
public:
    // Reaches the case's page with its request still pending and presses Cancel once.
    void reachAndCancelOnce() {
        const CancelCase& c = GetParam();
        // Page 2010 appears only after a refusal, so that case stores a password the adapter does
        // not accept.
        passwords->passwords[kAdapter] = c.page == 2010 ? "old" : "secret";
        // Held before the launch; otherwise the answer could arrive and move the road on before
        // Cancel is pressed.
        if (c.pending) hold(*c.pending);
        launch();
        ASSERT_TRUE(waitForPage(c.page)) << "on page " << currentPage();
        if (c.pending) {
            // The page being visible does not prove that its request has reached the adapter, so
            // the press waits for that too.
            ASSERT_TRUE(adapter().waitUntilHeld(*c.pending));
        }
        // Holding the completion as well keeps the program in the state between the first press
        // and the adapter's answer, which the tests can then examine.
        hold(kOpCompletePairing);
        driver->click("Cancel");
        EXPECT_FALSE(app.isTerminated()) << "the first press waits for the adapter";
        EXPECT_EQ(currentPage(), c.page);
    }
};

// The two answers are released one after the other: first the page's own request, then the
// completion, with a check in between that the program is still running.
TEST_P(PairingCancel, TheFirstPressTellsTheAdapterAndItsAnswerEndsTheProgram) {
    reachAndCancelOnce();
    if (GetParam().pending) release(*GetParam().pending);
    ASSERT_TRUE(adapter().waitUntilHeld(kOpCompletePairing)) << "the failed completion goes out";
    // Gives a premature end the chance to happen before the test states that there was none.
    driver->settle();
    EXPECT_FALSE(app.isTerminated());
    release(kOpCompletePairing);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(adapter().pairingResult(), kAbandoned);
    EXPECT_FALSE(storedAProfile());
}

// The second press must not depend on the adapter: the program has to end while the completion,
// and in two of the cases the page's request, is still held.
TEST_P(PairingCancel, ASecondPressEndsTheProgramAtOnce) {
    reachAndCancelOnce();
    driver->click("Cancel");
    EXPECT_TRUE(app.isTerminated());
    // Both holds are lifted after the program has ended, so that the completion sent by the first
    // press can still be answered and observed.
    if (GetParam().pending) release(*GetParam().pending);
    release(kOpCompletePairing);
    EXPECT_TRUE(waitForCompletionAnswer()) << "the failed completion still went out";
}

// Page 2010 waits for the user and not for the adapter, so its case has no pending request.
INSTANTIATE_TEST_SUITE_P(Pages, PairingCancel,
                         ::testing::Values(CancelCase{"Start", 2000, kOpGetResponderCfg},
                                           CancelCase{"EnterPassword", 2010, std::nullopt},
                                           CancelCase{"SavingProfile", 2050, kOpGetProfile}),
                         [](const auto& info) { return std::string(info.param.name); });

// The answer to the authentication comes after the Cancel: the road moves on (to 2050 when it is
// accepted, to 2010 when it is refused), and the page it leads to carries the Cancel, asks nothing
// more and ends the program on the adapter's answer.
class PendingAuthentication : public PairingRoad, public ::testing::WithParamInterface<const char*> {};

TEST_P(PendingAuthentication, ACancelIsCarriedOnAndNothingIsWrittenAfterIt) {
    // The parameter is the stored password, and it decides the answer: "secret" is accepted, "old"
    // is refused.
    passwords->passwords[kAdapter] = GetParam();
    hold(kOpAuthenticate);
    launch();
    // The authentication leaves once the configuration's answer reached the main thread.
    ASSERT_TRUE(driver->waitUntil([&] { return adapter().waitUntilHeld(kOpAuthenticate, 0); }));
    // The wait above polls with a timeout of zero inside the driver's loop, because the main
    // thread must keep running to send the authentication. Blocking that thread until the request
    // is held would stop it from being sent.
    ASSERT_EQ(currentPage(), 2000);
    driver->click("Cancel");
    // Cleared after the press and before the release, so the log checked below covers what follows
    // the Cancel.
    adapter().clearLog();
    release(kOpAuthenticate);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(adapter().pairingResult(), kAbandoned);
    // The authentication is allowed beside the completion because it was already under way when
    // Cancel was pressed. A configuration or profile request here would mean that the next page
    // carried on with its work.
    for (const auto& t : adapter().log())
        EXPECT_TRUE(t.opCode == kOpAuthenticate || t.opCode == kOpCompletePairing)
            << "nothing more is asked after the Cancel: 0x" << std::hex << t.opCode;
    EXPECT_EQ(pairedHostsOnTheAdapter()[0].identifier[0], 0x5A) << "no profile written";
}

// Both answers are needed because they lead to different pages, and each of these has to honour a
// Cancel pressed on page 2000.
INSTANTIATE_TEST_SUITE_P(Answers, PendingAuthentication, ::testing::Values("secret", "old"),
                         [](const auto& info) {
                             // The conversion to std::string makes this compare the text; two
                             // plain character pointers would be compared by address.
                             return std::string(info.param) == "secret" ? "Accepted" : "Refused";
                         });

}  // namespace
