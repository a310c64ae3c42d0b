// The easy-setup road (pages 2200-2500) through the driver against the simulated adapter in wizard
// mode 1, with the Wi-Fi layer answering from its property-list fake; the adapter goes to a
// recording daemon client framework or, through the real one, to the daemon Nimbrel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "Adapter/HostEntry.h"
#include "Adapter/VendorCommands.h"
#include "EasySetupRoute.h"
#include "FileText.h"
#include "NimbrelBesideTheApplication.h"
#include "PairingEnterPasswordViewController.h"
#include "PomeloSavingProfileViewController.h"
#include "PomeloSelectAdapterViewController.h"
#include "PomeloWiFi/PomeloWiFi.h"
#include "RoadHarness.h"
#include "orvel/ui/button.h"
#include "orvel/ui/pop_up_button.h"

using namespace lumetra;
using namespace lumetra::test;

namespace {

// Runs the whole pairing road against a simulated adapter and a faked Wi-Fi layer, then looks at
// what was left on both sides. A test first arranges interfaces, join outcomes, passwords,
// failures or held requests, and only then launches, because the road starts asking the adapter at
// once. From page 2300 an interface is chosen, page 2400 joins the network and stores the profile,
// and page 2500 tells the result; page 2310 ends the road early. Success and failure are judged by
// the answer the adapter got, the hosts stored on it, the registration record and the recorded
// Wi-Fi calls. The last two tests call the conversions directly, without the application.
const std::string& kAdapter = kSimulatedAdapterGuid;
constexpr uint32_t kCompleted = kPairingCompleted;
constexpr uint32_t kAbandoned = kPairingAbandoned;

TEST_F(EasySetupRoad, TheChosenInterfaceJoinsTheProfilesNetworkAndTheAdapterIsPaired) {
    // The join's outcome comes on the layer's own thread.
    std::atomic<bool> offTheMainThread = false;
    const auto mainThread = std::this_thread::get_id();
    // The observer refers to local variables of this test, so it has to be removed before they go
    // out of scope. That happens as soon as page 2500 is reached.
    const auto observer = orvel::NotificationCenter::defaultCenter().addObserver(
        kWiFiDidCoonectAndRegietNotification, nullptr,
        [&](const orvel::Notification&) { offTheMainThread = std::this_thread::get_id() != mainThread; });
    // The interfaces are given out of order on purpose, and the delay lets the outcome arrive
    // after the call that started the join has returned.
    useFake({{"wlan1", "Wi-Fi"}, {"wlp2s0", "USB Wi-Fi"}, {"wlan0", "Wi-Fi"}, {"wlx00", ""}},
            {{.result = 0, .delayMilliseconds = 300}});
    launch();
    ASSERT_TRUE(waitForPage(2300)) << "on page " << currentPage();
    EXPECT_EQ(delegate->windowController()->modeName(), "Running mode: Wireless adapter (LM9)");
    auto& popUp = driver->find<orvel::ui::PopUpButton>(1002);
    EXPECT_EQ(popUp.itemTitles(), (std::vector<std::string>{"Wi-Fi 1", "Wi-Fi 2", "USB Wi-Fi"}))
        << "by system name, alike names numbered, unnamed ones left out";
    EXPECT_EQ(popUp.indexOfSelectedItem(), 0);
    // Sorted by system name, wlan0 becomes "Wi-Fi 1" and wlan1 becomes "Wi-Fi 2", although wlan1
    // was listed first. The recorded call must therefore name wlan1; a mix-up between the title
    // shown and the interface behind it would show there.
    chooseAndGoOn("Wi-Fi 2");
    ASSERT_TRUE(waitForPage(2500)) << "on page " << currentPage();
    orvel::NotificationCenter::defaultCenter().removeObserver(observer);
    EXPECT_TRUE(offTheMainThread);

    EXPECT_EQ(page().caption(), localizedText("PAGE2500_CAPTION"));
    EXPECT_EQ(page().explanation(), localizedText("PAGE2500_EXPLANATION"));
    EXPECT_NE(fileText(calls).find("registProfileAndConnect interface=wlan1 ssid=Lumetra Studio"),
              std::string::npos)
        << fileText(calls);
    EXPECT_EQ(fileText(calls).find("correct horse"), std::string::npos) << "the key is never recorded";
    EXPECT_TRUE(pairedWithThisComputerAlone());
    EXPECT_NE(fileText(registrationRecord()).find("id " + kAdapter), std::string::npos);
    driver->click("Next");
    EXPECT_TRUE(waitForEnd());
}

// The join's outcome comes on the Wi-Fi layer's thread; the page pairs this computer into the
// profile and stores it from the main thread. The transport beside the application notes the
// thread that asks it for this computer's identifier, in the step that stores the profile.
TEST_F(EasySetupRoad, TheJoinHeardOnTheLayersThreadIsStoredFromTheMainThread) {
    const std::filesystem::path& folder = session.applicationFolder.path();
    // The link cannot be created while something stands at its path, so the framework folder goes
    // first. This has to happen before launch(), so that the application finds the recording
    // transport.
    std::filesystem::remove_all(folder / "Ptpsock.framework");
    std::filesystem::create_directory_symlink(THREAD_RECORDING_TRANSPORT, folder / "Ptpsock.framework");
    const std::filesystem::path threads = folder / "threads.txt";
    // The observer below appends to this file. A record left from before would put an older line
    // first and spoil the comparison of the lines.
    std::filesystem::remove(threads);
    // Added before the page's own observer, so it hears the join first.
    const auto observer = orvel::NotificationCenter::defaultCenter().addObserver(
        kWiFiDidCoonectAndRegietNotification, nullptr, [&](const orvel::Notification&) {
            std::ofstream(threads, std::ios::app) << "join " << gettid() << "\n";
        });
    useFake({{"wlan0", "Wi-Fi"}}, {{.result = kWiFiJoinSucceeded}});
    launch();
    chooseAndGoOn("Wi-Fi");
    ASSERT_TRUE(waitForPage(2500)) << "on page " << currentPage();
    orvel::NotificationCenter::defaultCenter().removeObserver(observer);

    const std::string record = fileText(threads);
    // The test body runs on the main thread, so gettid() here gives the number that the storing
    // step has to show.
    const std::string storedFrom = "identifier " + std::to_string(gettid()) + "\n";
    ASSERT_TRUE(record.starts_with("join ")) << record;
    EXPECT_NE(record.substr(0, record.find('\n') + 1), "join " + std::to_string(gettid()) + "\n")
        << "the join is heard off the main thread";
    // The record is split after its first line. The rest must equal one identifier line exactly,
    // so a second request, or one from another thread, fails as well.
    EXPECT_EQ(record.substr(record.find('\n') + 1), storedFrom) << record;
    Guid recorded{};
    // The host stored on the adapter has to carry this identifier. That ties the stored profile to
    // the one paired in this step and rules out the profile that was there before.
    ASSERT_TRUE(guidFromText(L"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}", recorded));
    const auto hosts = pairedHostsOnTheAdapter();
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts[0].identifier, recorded) << "the profile paired in that step is the one stored";
    EXPECT_EQ(adapter().pairingResult(), kCompleted);
}

TEST_F(EasySetupRoad, ARefusedStoredPasswordIsAskedForOnPage2210) {
    // The adapter refuses "old", which is what leads to page 2210. Without a stored password that
    // is refused, this road would go on to page 2300 by itself.
    passwords->passwords[kAdapter] = "old";
    launch();
    ASSERT_TRUE(waitForPage(2210)) << "on page " << currentPage();
    EXPECT_TRUE(
        driver->find<orvel::ui::TextField>(PairingEnterPasswordViewController::kPasswordFieldTag).isSecure());
    driver->type(PairingEnterPasswordViewController::kPasswordFieldTag, "secret");
    driver->click("Next");
    ASSERT_TRUE(waitForPage(2300)) << "on page " << currentPage();
    // The password that was accepted replaces the refused one under the same adapter, so the next
    // start need not ask again.
    EXPECT_EQ(passwords->passwords[kAdapter], "secret");
}

struct VariantCase {
    const char* name;
    // Called with the running test as its argument, before launch(). The cases are built when the
    // tests are registered, before there is a fixture they could refer to.
    std::function<void(EasySetupRoad&)> arrange;
    int endPage;
    const char* text;  // the end page's explanation (2310) or caption (2500)
    bool joins;
    // Set: the stored password is refused, and this runs on page 2210 before the right one is typed.
    std::function<void(EasySetupRoad&)> onEntryPage = {};
};

class EasySetupVariant : public EasySetupRoad, public ::testing::WithParamInterface<VariantCase> {};

// One body serves the whole table of failures. Whatever went wrong, the adapter has to hear that
// the pairing was abandoned, its own profile stays as it was and no registration is recorded. The
// end page and the joins flag tell how far the road got.
TEST_P(EasySetupVariant, EndsWithTheAdapterToldThatThePairingFailedAndNothingStored) {
    const VariantCase& c = GetParam();
    c.arrange(*this);
    // The refused password stops the road on page 2210, which gives onEntryPage a fixed point at
    // which to act.
    if (c.onEntryPage) passwords->passwords[kAdapter] = "old";
    launch();
    if (c.onEntryPage) {
        ASSERT_TRUE(waitForPage(2210));
        // The failure is arranged here, after the start, so it strikes the request that follows
        // the typed password and not an earlier one.
        c.onEntryPage(*this);
        driver->type(PairingEnterPasswordViewController::kPasswordFieldTag, "secret");
        driver->click("Next");
    }
    // The cases that end on page 2500 pass the choice of an interface on page 2300. Those that end
    // on 2310 never come to it, and there would be nothing to choose.
    if (c.endPage == 2500) chooseAndGoOn("Wi-Fi");
    ASSERT_TRUE(waitForPage(c.endPage)) << "on page " << currentPage();
    EXPECT_EQ(c.endPage == 2310 ? page().explanation() : page().caption(), localizedText(c.text));
    // The page can be up before the adapter has received its answer, so the result is waited for
    // and then compared.
    ASSERT_TRUE(driver->waitUntil([&] { return adapter().pairingResult().has_value(); }));
    EXPECT_EQ(adapter().pairingResult(), kAbandoned);
    // A failure before the join must leave no join among the recorded calls, and a failure after
    // it must show one.
    EXPECT_EQ(joined(), c.joins) << fileText(calls);
    const auto hosts = pairedHostsOnTheAdapter();
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts[0].identifier[0], 0x5A) << "the profile on the adapter is untouched";
    EXPECT_FALSE(std::filesystem::exists(registrationRecord()));
    driver->click("Next");
    EXPECT_TRUE(waitForEnd());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EasySetupVariant,
    ::testing::Values(VariantCase{"NoWiFiDevice", [](EasySetupRoad& r) { r.useFake({}, {}); }, 2310,
                                  "PAGE2310_EXPLANATION", false},
                      VariantCase{"OnlyUnmanagedDevices",
                                  [](EasySetupRoad& r) {
                                      // Both devices exist but have no name. Unnamed ones are left
                                      // out of the choice, which leaves the same empty list as
                                      // having no device at all.
                                      r.useFake({{"wlan0", ""}, {"wlan1", ""}}, {});
                                  },
                                  2310, "PAGE2310_EXPLANATION", false},
                      // The ad hoc test wins over the missing interface.
                      VariantCase{"AdhocProfile",
                                  [](EasySetupRoad& r) {
                                      r.useFake({}, {});
                                      r.setAdapterProfile([](ConnectionProfile& p) { p.setLanMode(1); });
                                  },
                                  2310, "STR_ADHOC_NOT_SUPPORTED", false},
                      VariantCase{"ConfigurationUnread",
                                  [](EasySetupRoad& r) { r.failNext(kOpGetResponderCfg); }, 2310,
                                  "PAGE2310_EXPLANATION", false},
                      VariantCase{"ProfileUnread", [](EasySetupRoad& r) { r.failNext(kOpGetProfile); }, 2310,
                                  "PAGE2310_EXPLANATION", false},
                      VariantCase{"ConfigurationUnreadAfterTheEnteredPassword", [](EasySetupRoad&) {}, 2310,
                                  "PAGE2310_EXPLANATION", false,
                                  [](EasySetupRoad& r) { r.failNext(kOpGetResponderCfg); }},
                      VariantCase{"ActivationFails",
                                  [](EasySetupRoad& r) {
                                      // Here the join is started and its outcome reports the
                                      // failure later. In the next case the call itself is
                                      // refused. Both must end on the same page with the same
                                      // answer to the adapter.
                                      r.useFake({{"wlan0", "Wi-Fi"}}, {{.result = kWiFiJoinFailed}});
                                  },
                                  2500, "PAGE1500_CAPTION_FAIL", true},
                      VariantCase{"JoinRefusedAtOnce",
                                  [](EasySetupRoad& r) {
                                      r.useFake({{"wlan0", "Wi-Fi"}}, {{.refuse = true}});
                                  },
                                  2500, "PAGE1500_CAPTION_FAIL", true},
                      // Shared key without WEP is Wi-Fi Protected Setup, which cannot be set up here.
                      VariantCase{"SecurityThatCannotBeSetUp",
                                  [](EasySetupRoad& r) {
                                      r.useFake({{"wlan0", "Wi-Fi"}}, {});
                                      // The pair 1 and 0 is recognised before the Wi-Fi layer is
                                      // asked to join, so this case ends on page 2500 with joins
                                      // false.
                                      r.setAdapterProfile([](ConnectionProfile& p) {
                                          p.setAuthenticationType(1);
                                          p.setEncriptionMode(0);
                                      });
                                  },
                                  2500, "PAGE1500_CAPTION_FAIL", false},
                      VariantCase{"NoIdentifierForThisComputer",
                                  [](EasySetupRoad& r) {
                                      r.useFake({{"wlan0", "Wi-Fi"}}, {});
                                      // This computer's identifier is asked for in the step that
                                      // stores the profile, after the join. The network has
                                      // therefore been joined although the pairing fails.
                                      r.setFrameworks(false, true);
                                  },
                                  2500, "PAGE1500_CAPTION_FAIL", true},
                      VariantCase{"StoreRefused",
                                  [](EasySetupRoad& r) {
                                      r.useFake({{"wlan0", "Wi-Fi"}}, {});
                                      // The join has gone through by the time the profile is sent.
                                      // The adapter refuses it, so the old host must still be the
                                      // one found there.
                                      r.failNext(kOpStoreProfile);
                                  },
                                  2500, "PAGE1500_CAPTION_FAIL", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The daemon Nimbrel runs under a test root of its own: the adapter reaches its list once the
// network was joined and the profile stored, and never after a failed join.
struct DaemonCase {
    const char* name;
    int joinResult;
    // Decides what the test expects of the caption, the adapter's answer, the daemon's list and
    // the file behind that list.
    bool paired;
};
// GoogleTest calls this to print a parameter in its messages and would otherwise fall back on the
// raw bytes. It is found through the type of its argument, so it has to stay in the same namespace
// as DaemonCase.
void PrintTo(const DaemonCase& c, std::ostream* out) { *out << c.name; }

class EasySetupWithTheDaemon : public EasySetupRoad, public ::testing::WithParamInterface<DaemonCase> {};

TEST_P(EasySetupWithTheDaemon, TheDaemonListsTheAdapterOnlyOnceItIsPaired) {
    // The daemon is started beside the application before launch(), and its list is checked to be
    // empty, so an adapter found there later can only have come from this run.
    orvel::test::NimbrelBesideTheApplication daemon(session.applicationFolder.path());
    ASSERT_TRUE(daemon.start());
    ASSERT_TRUE(daemon.listedDevices().empty());
    useFake({{"wlan0", "Wi-Fi"}}, {{.result = GetParam().joinResult}});
    launch();
    chooseAndGoOn("Wi-Fi");
    ASSERT_TRUE(waitForPage(2500)) << "on page " << currentPage();
    EXPECT_EQ(page().caption(),
              localizedText(GetParam().paired ? "PAGE2500_CAPTION" : "PAGE1500_CAPTION_FAIL"));
    // Page 2500 does not prove that the adapter has been answered. Without this wait the result
    // below might be read too early.
    ASSERT_TRUE(waitForCompletionAnswer());
    EXPECT_EQ(adapter().pairingResult(), GetParam().paired ? kCompleted : kAbandoned);
    const std::vector<std::wstring> listed = daemon.listedDeviceIds();
    if (GetParam().paired) {
        // The identifier is widened character by character, which is enough because it is plain
        // ASCII. Comparing the whole vector also rules out a second entry.
        EXPECT_EQ(listed, std::vector<std::wstring>{std::wstring(kAdapter.begin(), kAdapter.end())});
        EXPECT_NE(fileText(daemon.pairedListFile()).find(kAdapter), std::string::npos);
    } else {
        EXPECT_TRUE(listed.empty());
        // The file is checked as well as the list the daemon gives out, so an adapter written to
        // disk after a failed join would be noticed.
        EXPECT_EQ(fileText(daemon.pairedListFile()).find(kAdapter), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, EasySetupWithTheDaemon,
                         ::testing::Values(DaemonCase{"Joined", kWiFiJoinSucceeded, true},
                                           DaemonCase{"ActivationFails", kWiFiJoinFailed, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CancelCase {
    const char* name;
    int page;
    std::function<void(EasySetupRoad&)> arrange;
    // The request named here gets no answer while Cancel is pressed, which keeps the road on the
    // page under test. Cases without one rest on a page that waits for the user or for the join.
    std::optional<uint16_t> pending;  // a request held while Cancel is pressed
};

class EasySetupCancel : public EasySetupRoad, public ::testing::WithParamInterface<CancelCase> {};

// Cancel has to follow a fixed order: the adapter is told first, and the application ends once it
// has answered. Holding the completion request opens that gap long enough to look at it.
TEST_P(EasySetupCancel, TellsTheAdapterFirstAndEndsOnItsAnswerWithNothingStored) {
    const CancelCase& c = GetParam();
    if (c.arrange) c.arrange(*this);
    // Held before launch(), because the first page sends its request at once and would otherwise
    // have moved on.
    if (c.pending) hold(*c.pending);
    launch();
    // The title is "Wi-Fi 1" because the case for page 2400 offers two interfaces of the same
    // name, which are therefore numbered.
    if (c.page == 2400) chooseAndGoOn("Wi-Fi 1");
    ASSERT_TRUE(waitForPage(c.page)) << "on page " << currentPage();
    // Set before the click. If the adapter could answer at once, the application might already
    // have ended when the next check is made.
    hold(kOpCompletePairing);
    driver->click("Cancel");
    EXPECT_FALSE(app.isTerminated()) << "the first press waits for the adapter";
    if (c.pending) {
        // The request that kept the page waiting is let go first, so the completion request can
        // reach the adapter after it. It is also taken off the fixture's list, as it is no longer
        // held.
        adapter().release(*c.pending);
        std::erase(held, *c.pending);
    }
    // Waits until the request has really arrived. Releasing before that would leave nothing to let
    // go.
    ASSERT_TRUE(adapter().waitUntilHeld(kOpCompletePairing));
    adapter().release(kOpCompletePairing);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(adapter().pairingResult(), kAbandoned);
    // The adapter's whole log is searched, so a store sent at any moment up to the end of the
    // application fails the test.
    for (const auto& t : adapter().log()) EXPECT_NE(t.opCode, kOpStoreProfile);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, EasySetupCancel,
    ::testing::Values(CancelCase{"Start", 2200, {}, kOpGetResponderCfg},
                      CancelCase{"EnterPassword", 2210,
                                 [](EasySetupRoad& r) { r.passwords->passwords[kAdapter] = "old"; },
                                 std::nullopt},
                      CancelCase{"GetAdapter", 2250, {}, kOpGetProfile},
                      CancelCase{"SelectAdapter", 2300, {}, std::nullopt},
                      // The join ends after the Cancel: nothing is stored then either.
                      CancelCase{"SavingProfile", 2400,
                                 [](EasySetupRoad& r) {
                                     // The delay of 500 milliseconds keeps page 2400 up, with the
                                     // join still under way, while Cancel is pressed.
                                     r.useFake({{"wlan0", "Wi-Fi"}, {"wlan1", "Wi-Fi"}},
                                               {{.result = 0, .delayMilliseconds = 500}});
                                 },
                                 std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EasySetupRoad, CancelOnTheErrorPageEndsAtOnce) {
    failNext(kOpGetResponderCfg);
    launch();
    ASSERT_TRUE(waitForPage(2310));
    driver->click("Cancel");
    // Checked directly after the click without waiting, in contrast to the pages above, where the
    // first press waits for the adapter.
    EXPECT_TRUE(app.isTerminated());
    EXPECT_TRUE(waitForCompletionAnswer()) << "the page does not wait for it, yet it goes out";
}

TEST(EasySetupConversions, TheProfilesNetworkAsThisComputerRegistersIt) {
    struct Case {
        int lanMode, authentication, encryption;
        const char* bssType;
        const char* security;
    };
    // The security follows from authentication and encryption together. Authentication 1 gives WEP
    // with encryption 2 but Wi-Fi Protected Setup with 0, and authentication 0 gives WEP with
    // encryption 1 but an open network with 0. Values without a counterpart give empty texts:
    // authentication 5 clears the security alone, while the row with mode 2 and authentication 3
    // clears both.
    const Case cases[] = {
        {0, 4, 4, kWiFiDot11BssTypeInfrastructure, kWiFiSecurityWPA2Personal},  // WPA2 with AES
        {0, 0, 1, kWiFiDot11BssTypeInfrastructure, kWiFiSecurityWEP},           // open with WEP64
        {0, 0, 0, kWiFiDot11BssTypeInfrastructure, kWiFiSecurityModeOpen},      // open, no encryption
        {1, 1, 2, kWiFiDot11BssTypeHostAccessPoint, kWiFiSecurityWEP},
        {2, 3, 0, "", ""},
        {0, 1, 0, kWiFiDot11BssTypeInfrastructure, kWiFiSecurityWiFiProtectedSetup},
        {0, 2, 3, kWiFiDot11BssTypeInfrastructure, kWiFiSecurityWPAPersonal},
        {0, 5, 1, kWiFiDot11BssTypeInfrastructure, ""},
    };
    for (const Case& c : cases) {
        ConnectionProfile profile;
        profile.setLanMode(c.lanMode);
        profile.setAuthenticationType(c.authentication);
        profile.setEncriptionMode(c.encryption);
        profile.setSsid("Studio");
        profile.setEncriptionKey("key text");
        const WiFiProfile wifi = wifiProfileFor(profile);
        // The trace shows the three numbers of the row, such as "0/4/4", because the rows have no
        // names.
        SCOPED_TRACE(std::to_string(c.lanMode) + "/" + std::to_string(c.authentication) + "/" +
                     std::to_string(c.encryption));
        EXPECT_EQ(wifi.ssid, "Studio");
        EXPECT_EQ(wifi.networkKey, "key text");
        EXPECT_EQ(wifi.dot11BssType, c.bssType);
        EXPECT_EQ(wifi.securityMode, c.security);
    }
}

TEST(EasySetupInterfaces, AlikeNamesAreNumberedInTheOrderOfTheSystemNames) {
    struct Case {
        std::vector<WiFiInterfaceInfo> in;
        std::vector<std::string> shown;
    };
    // Numbers are counted separately for each name, in the order of the system names. In the last
    // row a to e carry A, B, A, B, A, which become A 1, B 1, A 2, B 2, A 3. A name that occurs
    // once, such as USB, gets no number.
    const Case cases[] = {
        {{}, {}},
        {{{"wlan0", "Wi-Fi"}}, {"Wi-Fi"}},
        {{{"wlan1", "Wi-Fi"}, {"wlp2s0", "USB"}, {"wlan0", "Wi-Fi"}}, {"Wi-Fi 1", "Wi-Fi 2", "USB"}},
        {{{"c", "A"}, {"b", "B"}, {"a", "A"}, {"d", "B"}, {"e", "A"}}, {"A 1", "B 1", "A 2", "B 2", "A 3"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> shown;
        for (const auto& info : interfacesToChooseFrom(c.in)) shown.push_back(info.definedName);
        EXPECT_EQ(shown, c.shown);
    }
}

}  // namespace
