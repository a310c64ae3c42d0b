// Page 1410 through the driver: the store on the adapter, the hand-over to the result page, the
// registration with the daemon's client framework; the waiting bar on a test clock.
#include <gtest/gtest.h>

#include "ActionCompletedViewController.h"
#include "Adapter/PrintProfileXML.h"
#include "FileText.h"
#include "NimbrelBesideTheApplication.h"
#include "ProfileHarness.h"
#include "SavingProfileViewController.h"
#include "TempFolder.h"
#include "orvel/clock.h"
#include "orvel/run_loop.h"
#include "orvel/ui/panels.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/progress_indicator.h"
#include "orvel/ui/text_field.h"

using orvel::test::fileText;

using namespace lumetra;
using namespace lumetra::test;
namespace fs = std::filesystem;

namespace {

// Carries profiles from the entry pages to the store and reads the outcome where it lands: the
// datasets on the simulated adapter, the controller's profiles, the result page and the
// registration note. Each case that walks the pages first opens its starting profiles, enters or
// edits one up to page 1400, then lets Next begin the store and waits for page 1500. The
// constructor puts the recording framework in the application folder, so a registration leaves a
// text file behind. A derived fixture repeats the walk with a running daemon, and the waiting bar
// is tested alone on a clock moved by hand.
class SavingPage : public ProfileHarness {
protected:
    SavingPage() {
        // The adapter is handed to the daemon through the recording client framework, which notes
        // what it was given beside itself.
        const fs::path folder = session.applicationFolder.path();
        // create_directory_symlink throws when the path already exists, so whatever stands there
        // goes first. Where that is a link, remove_all deletes the link and leaves its target
        // alone.
        fs::remove_all(folder / "OvNimbrelLM7.framework");
        fs::create_directory_symlink(RECORDING_FRAMEWORK, folder / "OvNimbrelLM7.framework");
        // The cases take the existence of this file as proof of a registration, so an earlier note
        // must not survive into them. Removing a file that is absent is no error.
        fs::remove(folder / "registration.txt");
    }
    fs::path registrationNote() const { return session.applicationFolder.path() / "registration.txt"; }
    // Null while another page is showing, so callers wait for page 1500 before they use the
    // result.
    ActionCompletedViewController* resultPage() {
        return dynamic_cast<ActionCompletedViewController*>(&page());
    }

    // From page 700's add-new row to the summary: an FTP profile on an LM8 set-up with both interfaces.
    void enterStudioFtp() {
        // Rows count from 0 and the add-new row follows the profiles: with Home and Office it is
        // row 2.
        driver->selectRow(1001, static_cast<int>(controller().profiles().size()));
        driver->click("Next");
        // A fatal assertion returns from this helper only, not from the case that called it, so a
        // wrong page here can bring further failures there.
        ASSERT_EQ(currentPage(), 800);
        driver->type(1001, "Studio FTP");
        // The adapter's copy is expected to show this choice as profile type 2, and the next one
        // as interface type 3.
        driver->choose(2001, "Transfer (WAN)");
        driver->choose(2002, "Ethernet and wireless");
        driver->click("Next");
        // Pages reuse the same tags: 1001 is the profile name on page 800, the network here, the
        // address on 1200 and the server on 1300. The page checks keep text from going into the
        // wrong field.
        ASSERT_EQ(currentPage(), 1100);
        driver->type(1001, "studio-net");
        driver->choose(2003, "WPA2-PSK");
        driver->choose(2004, "AES");
        driver->type(1002, "twelve-chars");
        driver->click("Next");
        ASSERT_EQ(currentPage(), 1200);
        // With this box cleared the address is entered by hand, and the stored TCP/IP flags are
        // expected to be 0.
        driver->setChecked(2001, false);
        driver->type(1001, "192.168.10.20");
        // Leaving the address field fills in the subnet mask. The mask is never typed, yet the
        // stored profile must hold it, so this step cannot be dropped.
        driver->pressTab();
        EXPECT_EQ(driver->find<orvel::ui::TextField>(1002).stringValue(), "255.255.255.0");
        driver->click("Next");
        ASSERT_EQ(currentPage(), 1300);
        driver->type(1001, "ftp.studio.example.org");
        driver->type(1002, "2121");
        driver->type(1003, "/incoming");
        driver->type(1004, "photographer");
        driver->type(1005, "pa55word");
        driver->setChecked(2003, true);
        driver->type(1006, "proxy.example.org");
        driver->type(1007, "8080");
        // With this box and 2003 both ticked, the stored FTP flags are expected to be 0x80 | 0x01
        // = 0x81.
        driver->setChecked(2004, true);
        driver->click("Next");
        ASSERT_EQ(currentPage(), 1400);
    }
};

TEST_F(SavingPage, AnAddedFtpProfileReachesTheAdapterAndTheDaemonAndLeadsToTheResult) {
    // Two profiles are there beforehand so that the insertion at index 0 visibly moves them.
    openProfiles(1, {profileNamed("Home"), profileNamed("Office")});
    enterStudioFtp();
    driver->click("Next");
    // The click does not wait for the adapter; page 1500 appears once the store has been answered,
    // and only then are the results worth reading.
    ASSERT_TRUE(waitForPage(1500));
    ASSERT_NE(resultPage(), nullptr);
    EXPECT_TRUE(resultPage()->enableSaving());
    EXPECT_EQ(resultPage()->explanation(), "The profile was stored on the adapter.");
    EXPECT_EQ(resultPage()->savingProfileName(), "Studio FTP");

    // What the adapter stored, decoded, holds exactly what was entered; it went in at index 0.
    const auto stored = adapter().profiles(adapter().profileMode());
    // Two profiles plus the new one. The check is fatal because stored[0] is read next.
    ASSERT_EQ(stored.size(), 3u);
    ConnectionProfile decoded;
    decoded.readDataset(stored[0].data(), stored[0].size());
    EXPECT_EQ(decoded.profileName(), "Studio FTP");
    EXPECT_EQ(decoded.profileType(), 2);
    EXPECT_EQ(decoded.interfaceType(), 3);
    EXPECT_EQ(decoded.ssid(), "studio-net");
    EXPECT_EQ(decoded.authenticationType(), 4);
    EXPECT_EQ(decoded.encriptionMode(), 4);
    EXPECT_EQ(decoded.encriptionKey(), "twelve-chars");
    EXPECT_EQ(decoded.tcpipFlags(), 0);
    EXPECT_EQ(decoded.ipAddressText(), "192.168.10.20");
    EXPECT_EQ(decoded.subnetMaskText(), "255.255.255.0");
    EXPECT_EQ(decoded.ftpServer(), "ftp.studio.example.org");
    EXPECT_EQ(decoded.ftpPortText(), "2121");
    EXPECT_EQ(decoded.ftpPath(), "/incoming");
    EXPECT_EQ(decoded.userID(), "photographer");
    EXPECT_EQ(decoded.password(), "pa55word");
    EXPECT_EQ(decoded.proxyServer(), "proxy.example.org");
    EXPECT_EQ(decoded.proxyPortText(), "8080");
    EXPECT_EQ(decoded.ftpFlags(), 0x80 | 0x01);

    // Keys are profile indexes and must follow the adapter's order: the new profile takes 0, Home
    // moves from 0 to 1 and Office from 1 to 2.
    ASSERT_TRUE(controller().profiles().contains(0));
    EXPECT_EQ(controller().profiles().at(0)->profileName(), "Studio FTP") << "the controller's profile 0";
    EXPECT_EQ(controller().profiles().at(1)->profileName(), "Home");
    EXPECT_EQ(controller().profiles().at(2)->profileName(), "Office");
    EXPECT_NE(fileText(registrationNote()).find("id {A3A2A1A0-A5A4-A7A6-A8A9-AAABACADAEAF}"),
              std::string::npos)
        << fileText(registrationNote());
}

TEST_F(SavingPage, ARefusedStoreEndsWithTheFailureAndNoNameAndRegistersNothing) {
    openProfiles(1, {profileNamed("Home")});
    enterStudioFtp();
    // Injected after the entry and before Next, so that the store started by this click is the one
    // that gets the refusal.
    adapter().inject(kOpStoreProfile, sim::Fault::respond(sim::kRspStoreFull));
    driver->click("Next");
    ASSERT_TRUE(waitForPage(1500));
    EXPECT_FALSE(resultPage()->enableSaving());
    EXPECT_EQ(resultPage()->explanation(),
              "The adapter did not store the profile. Check the adapter and try again.");
    // nullopt, not an empty string, is how the page says that no profile was saved.
    EXPECT_EQ(resultPage()->savingProfileName(), std::nullopt);
    EXPECT_FALSE(fs::exists(registrationNote())) << "nothing registered";
    // The controller takes the new profile over only when the adapter has accepted it; a refusal
    // leaves both size and order as they were.
    EXPECT_EQ(controller().profiles().size(), 1u) << "the controller's profiles unchanged";
    EXPECT_EQ(controller().profiles().at(0)->profileName(), "Home");
}

TEST_F(SavingPage, AReplacementKeepsEveryIndex) {
    // The profile to edit sits between two others, so a replacement that inserted, removed or
    // reordered anything would show at index 0 or 2.
    ConnectionProfile ftp = profileNamed("Upload", 2, 1);
    ftp.setFtpServer("old.example.org");
    ftp.setFtpFlags(0x02);
    openProfiles(1, {profileNamed("Home"), ftp, profileNamed("Office")});
    driver->selectRow(1001, 1);
    driver->click("Next");
    // This is the pop-up that sets the type of a new profile; for an existing one the type is
    // fixed.
    EXPECT_FALSE(driver->find<orvel::ui::PopUpButton>(2001).isEnabled());
    // The walk goes from 800 straight to 1200: this profile does not pass the wireless page 1100.
    driver->click("Next");  // 1200, automatic address
    driver->click("Next");  // 1300
    ASSERT_EQ(currentPage(), 1300);
    // The old server name has 15 characters, so 20 deletions empty the field with some to spare.
    driver->deleteBackward(1001, 20);
    driver->type(1001, "new.example.org");
    driver->click("Next");
    ASSERT_EQ(currentPage(), 1400);
    driver->click("Next");
    ASSERT_TRUE(waitForPage(1500));
    EXPECT_TRUE(resultPage()->enableSaving());
    EXPECT_EQ(resultPage()->savingProfileName(), "Upload");
    const auto stored = adapter().profiles(adapter().profileMode());
    // Still three: the edited profile was written over index 1 and not added.
    ASSERT_EQ(stored.size(), 3u);
    ConnectionProfile decoded;
    decoded.readDataset(stored[1].data(), stored[1].size());
    EXPECT_EQ(decoded.ftpServer(), "new.example.org");
    EXPECT_EQ(controller().profiles().at(0)->profileName(), "Home");
    EXPECT_EQ(controller().profiles().at(1)->ftpServer(), "new.example.org");
    EXPECT_EQ(controller().profiles().at(2)->profileName(), "Office");
    // A replacement is registered with the client framework just as an added profile is.
    EXPECT_TRUE(fs::exists(registrationNote()));
}

// The figures belong together: 100 over 20 ticks is 5 a tick, 20 ticks of 20 ms make 400 ms, and
// the rest lasts 250 ms, so tick 21 comes at 650 ms.
TEST(WaitingBar, FillsInTwentyTicksAndRestsAQuarterSecond) {
    using namespace std::chrono_literals;
    orvel::TestClock clock;
    orvel::RunLoop loop(clock);
    orvel::ui::ProgressIndicator bar;
    bar.setMinValue(0);
    bar.setMaxValue(100);
    int ticks = 0;
    std::optional<int> fullAt;
    auto timer = loop.addTimer(20ms, 20ms, [&](orvel::Timer& t) {
        SavingProfileViewController::periodicalWaiting(bar, t, clock);
        ++ticks;
        // Keeps the first tick that finds the bar full; later ones do not overwrite it.
        if (bar.doubleValue() == 100 && !fullAt) fullAt = ticks;
    });
    orvel::advanceAndRun(clock, loop, 400ms);
    EXPECT_EQ(fullAt, 20);
    EXPECT_EQ(bar.doubleValue(), 100);
    // One millisecond short of the rest, then the last one: together the two steps pin its length
    // to exactly 250 ms.
    orvel::advanceAndRun(clock, loop, 249ms);
    EXPECT_EQ(ticks, 20) << "the full bar rests";
    orvel::advanceAndRun(clock, loop, 1ms);
    EXPECT_EQ(ticks, 21);
    // The tick that restarts the bar already counts as a step, so it shows 5 and not 0.
    EXPECT_EQ(bar.doubleValue(), 5) << "and starts again from the minimum";
    timer->invalidate();
}

}  // namespace

namespace {

// Adds nothing to the fixture; the suite name of its own lets a test filter pick or skip the
// daemon case.
class SavingWithTheDaemon : public SavingPage {};

TEST_F(SavingWithTheDaemon, TheDaemonListsTheAdapterAfterAnAddedProfile) {
    // Made after the fixture has laid out the application folder and started before the save,
    // since the registration happens during it.
    orvel::test::NimbrelBesideTheApplication daemon(session.applicationFolder.path());
    ASSERT_TRUE(daemon.start());
    // The starting point: without it, an adapter listed from before would pass for one registered
    // by this save.
    EXPECT_TRUE(daemon.listedDeviceIds().empty());
    openProfiles(1, {profileNamed("Home")});
    enterStudioFtp();
    driver->click("Next");
    ASSERT_TRUE(waitForPage(1500));
    EXPECT_TRUE(resultPage()->enableSaving());
    EXPECT_EQ(page().caption(), "The task is complete");
    EXPECT_EQ(controller().profiles().at(0)->profileName(), "Studio FTP");
    EXPECT_EQ(daemon.listedDeviceIds(), std::vector<std::wstring>{L"{A3A2A1A0-A5A4-A7A6-A8A9-AAABACADAEAF}"})
        << "the adapter under its GUID";

    // The profile the adapter stored pairs it with this computer alone.
    const auto stored = adapter().profiles(adapter().profileMode());
    ConnectionProfile decoded;
    decoded.readDataset(stored[0].data(), stored[0].size());
    Guid thisComputer{};
    // The identifier is asked for with the same application folder, so both sides of the
    // comparison come from one transport.
    ASSERT_TRUE(hostGuid(thisComputer, session.applicationFolder.path()));
    ASSERT_EQ(decoded.pairedHosts().size(), 1u);
    EXPECT_EQ(decoded.pairedHosts()[0].identifier, thisComputer);

    // Exported from the result page, the profile imports back with the values the adapter holds,
    // secrets excepted.
    const fs::path file = root.path() / "studio.lmprofile";
    // Set up before the click that opens the panel, so that it is ready to answer. It clears the
    // suggested path and types its own.
    orvel::ui::testing::WhenShown answer([&](orvel::ui::testing::Driver& panel) {
        panel.deleteBackward(orvel::ui::Panel::kPathFieldTag, 200);
        panel.type(orvel::ui::Panel::kPathFieldTag, file.string());
        panel.click("Save");
    });
    driver->click(1002);
    ASSERT_TRUE(driver->waitUntil([&] { return answer.ran(); }));
    // Trouble inside the panel's callback is reported here as text; empty means that it ran
    // through.
    EXPECT_EQ(answer.failure(), "");
    driver->settle();
    ASSERT_TRUE(fs::exists(file));
    // Read as on hardware that offers every adapter model.
    ASSERT_EQ(PrintProfileXML(controller(), file.string()).readDocument(0x1F), PrintProfileXML::kReadOk);
    // The import leaves its result in the controller as the profile being edited, which is where
    // the comparison picks it up.
    const ConnectionProfile* imported = controller().editProfile();
    ASSERT_NE(imported, nullptr);
    // Turns the compared values into strings so that a mismatch prints both lists. Paired hosts
    // are not among them, so the comparison says nothing about those.
    const auto fields = [](const ConnectionProfile& p) {
        return std::vector<std::string>{p.profileName(),
                                        std::to_string(p.profileType()),
                                        std::to_string(p.interfaceType()),
                                        p.ssid(),
                                        std::to_string(p.authenticationType()),
                                        std::to_string(p.encriptionMode()),
                                        p.encriptionKey(),
                                        std::to_string(p.tcpipFlags()),
                                        p.ipAddressText(),
                                        p.subnetMaskText(),
                                        p.ftpServer(),
                                        p.ftpPortText(),
                                        p.ftpPath(),
                                        p.userID(),
                                        p.password(),
                                        p.proxyServer(),
                                        p.proxyPortText(),
                                        std::to_string(p.ftpFlags())};
    };
    // The export file never carries the wireless key or the FTP password.
    decoded.setEncriptionKey("");
    // The user name is not blanked, so it has to survive the export.
    decoded.setPassword("");
    EXPECT_EQ(fields(*imported), fields(decoded));
}

}  // namespace
