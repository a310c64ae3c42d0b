// The program Lumetra itself in demo mode on the tests' private X server, driven from outside as a
// person would, each step taken once the window shows the page it is meant for: with the transport
// missing beside the application, Cancel on the Welcome page's red file-missing text ends it with
// status 0; the pairing scenario registers the adapter in the demo folder, not with a daemon. Each
// demo scenario's roads walked page by page, typing into the fields, with what the simulated adapter
// stored read back from the demo folder; and the program without a display.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "DemoRoad.h"
#include "FileText.h"
#include "KeyboardLayout.h"
#include "PrivateLocale.h"
#include "RunProgram.h"
#include "TestPlaces.h"

namespace lumetra::test {
namespace {

TEST(ProgramOnScreen, CancelOnTheFileMissingPageEndsTheProgramWithZero) {
    StagedLumetra lumetra({"OvNimbrelLM7.framework"});
    lumetra.start("--demo");
    std::optional<Window> window;
    ASSERT_TRUE(waitFor([&] { return (window = shownWindowOf(lumetra.pid())).has_value(); }))
        << "no window of the program";

    // Page 50 comes first and offers Cancel too: the click waits until page 100 is what the window shows.
    ASSERT_TRUE(waitUntilShown(
        *window, [](const Shot& shot) { return shot.countAll(isRed) > 50; }, "lumetra-program-page100.png"))
        << "the red file-missing text never showed";
    const std::optional<int> height = windowHeight(*window);
    ASSERT_TRUE(height.has_value());
    click(*window, kCancelMiddle, *height - kButtonRowAboveBottom);
    const std::optional<int> status = lumetra.waitForEnd();
    ASSERT_TRUE(status.has_value()) << "Cancel did not end the program";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_NE(
        lumetra.said().find("Lumetra demo: everything written lies in " + lumetra.temporaryFolder().string()),
        std::string::npos)
        << lumetra.said();
}

// The real daemon client lies beside the application, with no daemon to reach: the demo's own
// recording client notes the paired adapter in the demo folder.
TEST(ProgramOnScreen, TheDemosPairingRegistersTheAdapterInsideTheDemoFolder) {
    StagedLumetra lumetra({"Ptpsock.framework", "OvNimbrelLM7.framework"});
    lumetra.start("--demo=pairing");
    std::optional<Window> window;
    ASSERT_TRUE(waitFor([&] { return (window = shownWindowOf(lumetra.pid())).has_value(); }))
        << "no window of the program";
    const std::optional<int> height = windowHeight(*window);
    ASSERT_TRUE(height.has_value());
    const int entryTop = *height - kPasswordEntryAboveBottom - 5;
    const int buttonTop = *height - kButtonRowAboveBottom - 8;
    const auto entryShown = [&](const Shot& shot) {
        return shot.count(kPasswordEntryMiddle - 5, entryTop, 10, 10, isWhite) == 100;
    };
    const auto nextEnabled = [&](const Shot& shot) {
        return shot.count(kNextLeft + 20, buttonTop, 60, 16, isDark) > 10;
    };

    // No password is stored in a demo: page 2010 asks for the adapter's.
    ASSERT_TRUE(waitUntilShown(*window, entryShown)) << "the password entry never showed";
    click(*window, kPasswordEntryMiddle, *height - kPasswordEntryAboveBottom);
    support::xdotool({"type", "--delay", "20", "lumetra"});
    ASSERT_TRUE(waitUntilShown(*window, nextEnabled));
    click(*window, kNextLeft + 50, *height - kButtonRowAboveBottom);

    // Page 2100: the entry gone and Next on again.
    ASSERT_TRUE(waitUntilShown(
        *window, [&](const Shot& shot) { return !entryShown(shot) && nextEnabled(shot); },
        "lumetra-program-page2100.png"))
        << "the pairing never finished";
    const std::optional<fs::path> demo = lumetra.demoFolder();
    ASSERT_TRUE(demo.has_value());
    const std::string noted = orvel::test::fileText(*demo / "frameworks/registration.txt");
    EXPECT_NE(noted.find("id {A3A2A1A0-A5A4-A7A6-A8A9-AAABACADAEAF}"), std::string::npos) << noted;

    click(*window, kNextLeft + 50, *height - kButtonRowAboveBottom);
    const std::optional<int> status = lumetra.waitForEnd();
    ASSERT_TRUE(status.has_value()) << "Next did not end the program";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_NE(lumetra.said().find(demo->string()), std::string::npos) << lumetra.said();
}

TEST(DemoRoadsOnScreen, TheNormalDemoWalksTheProfileRoadAndStoresTheProfile) {
    DemoRoad demo("normal", "normal");
    ASSERT_TRUE(demo.reach(100));
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(150));  // the wireless adapter built into the camera (LM9) is chosen
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(400));  // adding or editing a profile is chosen
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(200));
    ASSERT_TRUE(demo.reach(300));
    demo.fill(200, 258, "lumetra");
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(700));
    demo.clickPage(200, 249 - 3 * kTableRowPitch);  // the add-new row under the three profiles
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(800));
    // The blank is typed into the middle of the name: GTK's insertion point is the model's.
    demo.fill(200, 249, "Roadtest");
    support::xdotool({"key", "Home", "Right", "Right", "Right", "Right"});
    demo.type(" ");
    ASSERT_TRUE(demo.choose(165, 207, 1));  // FTP upload
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(1100));
    demo.fill(280, 275, "Demo network");
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(1200));
    demo.clickPage(10, 272);  // a fixed address; the mask follows it
    demo.fill(255, 233, "192.168.10.20");
    support::xdotool({"key", "Tab"});
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(1300));
    demo.fill(240, 274, "ftp.example.org");
    demo.fill(140, 248, "21");
    demo.fill(200, 144, "photographer");
    demo.fill(200, 118, "ftp-secret");
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(1400));
    EXPECT_TRUE(demo.wheelChangesTheView(300, 144)) << "the long summary scrolls";
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(1500));
    ASSERT_TRUE(demo.next());  // closing the wizard is chosen
    ASSERT_TRUE(demo.ended());
    EXPECT_EQ(demo.road(), (std::vector<int>{50, 100, 150, 400, 200, 300, 410, 700, 800, 1100, 1200, 1300,
                                             1400, 1410, 1500}));
    // Added first in the profile mode of the built-in adapter, paired with this computer.
    const std::string record = demo.adapterRecord();
    EXPECT_NE(record.find("profile 1 0 name=Road test type=2 interface=3 ssid=Demo network authentication=0 "
                          "encryption=0 key= address=192.168.10.20 mask=255.255.255.0 gateway=0.0.0.0 "
                          "ftp-server=ftp.example.org ftp-port=21 ftp-path= ftp-user=photographer "
                          "ftp-password=ftp-secret hosts=1\n"),
              std::string::npos)
        << record;
    EXPECT_NE(record.find("profile 1 3 name=Field"), std::string::npos) << record;
}

TEST(DemoRoadsOnScreen, TheNormalDemoChangesTheAdaptersPassword) {
    DemoRoad demo("normal", "normal-password");
    ASSERT_TRUE(demo.reach(100));
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(150));
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(400));
    demo.clickPage(30, 230 - kMatrixRowPitch);  // changing the password
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(200));
    ASSERT_TRUE(demo.reach(300));
    demo.fill(200, 258, "lumetra");
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(600));
    demo.fill(360, 188, "lumetra");
    demo.fill(360, 156, "road-pass");
    demo.fill(360, 124, "road-pass");
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(1500));
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.ended());
    EXPECT_EQ(demo.road(), (std::vector<int>{50, 100, 150, 400, 200, 300, 600, 1500}));
    EXPECT_NE(demo.adapterRecord().find("password road-pass\n"), std::string::npos) << demo.adapterRecord();
}

// A keyring that keeps the password for this session only (the person made no keyring in its
// prompt): page 300 says so in an alert, which Return closes, and the road goes on.
TEST(DemoRoadsOnScreen, Page300SaysWhenThePasswordIsKeptForThisSessionOnly) {
    DemoRoad demo("normal", "session-keyring", {}, {"--demo-keyring=session"});
    ASSERT_TRUE(demo.reach(100));
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(150));
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(400));
    demo.keys({"Down", "Return"});
    ASSERT_TRUE(demo.reach(300));
    demo.type("lumetra");
    demo.keys({"Return"});
    const std::optional<Window> alert = demo.secondWindow();
    ASSERT_TRUE(alert) << "nothing said";
    ASSERT_TRUE(waitUntilShown(*alert, [](const Shot& shot) { return shot.countAll(isDark) > 100; }));
    ASSERT_TRUE(Shot(*alert).save("lumetra-demo-page300-kept-for-this-session.png"));
    support::xdotool({"windowfocus", "--sync", std::to_string(*alert)});
    support::xdotool({"key", "Return"});
    ASSERT_TRUE(demo.waitForSecondWindow(false));
    ASSERT_TRUE(demo.reach(600));
    EXPECT_EQ(demo.road(), (std::vector<int>{50, 100, 150, 400, 200, 300, 600}));
}

// The password road with the keyboard alone: Return for Next, the arrows in the action list, typing
// into the field each page opens in and Tab to the next one.
TEST(DemoRoadsOnScreen, TheNormalDemoChangesThePasswordByKeyboardAlone) {
    DemoRoad demo("normal", "normal-keys");
    ASSERT_TRUE(demo.reach(100));
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(150));
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(400));  // the action list has the focus
    demo.keys({"Down", "Return"});
    ASSERT_TRUE(demo.reach(200));
    ASSERT_TRUE(demo.reach(300));  // the password field has the focus
    demo.type("lumetra");
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(600));  // the current password's field has the focus
    demo.type("lumetra");
    demo.keys({"Tab"});
    demo.type("road-pass");
    demo.keys({"Tab"});
    demo.type("road-pass");
    ASSERT_TRUE(demo.keepShot());
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(1500));
    demo.keys({"Return"});  // "Close the wizard" is chosen
    ASSERT_TRUE(demo.ended());
    EXPECT_EQ(demo.road(), (std::vector<int>{50, 100, 150, 400, 200, 300, 600, 1500}));
    EXPECT_NE(demo.adapterRecord().find("password road-pass\n"), std::string::npos) << demo.adapterRecord();
}

// A person who never takes the mouse, with an English or a German keyboard and locale (Lumetra has
// English texts only, so the German run shows them too): each road walked with Tab, Shift+Tab,
// Space, Return, Escape and the arrows, typing into the middle of fields, characters the fields'
// formatters refuse (umlauts, "ß") among the typed ones, and "y" and "z", which the two keyboards
// have on each other's keys. What the adapter then holds shows that each typed character landed
// where it was typed and that a refused one left the insertion point where it was.
struct Keyboard {
    const char* name;
    const char* language;  // the locale's
    const char* layout;    // the X server's
};

void PrintTo(const Keyboard& keyboard, std::ostream* out) { *out << keyboard.name; }

class DemoRoadsByKeyboard : public ::testing::TestWithParam<Keyboard> {
protected:
    // A road of the scenario, kept as lumetra-demo-keys-<road>-<keyboard>-page<N>.png.
    DemoRoad road(const std::string& scenario, const std::string& name) {
        return DemoRoad(scenario, "keys-" + name + "-" + GetParam().name, locale_.environment());
    }

private:
    orvel::test::PrivateLocale locale_{GetParam().language};
    orvel::test::KeyboardLayout layout_{GetParam().layout};
};

TEST_P(DemoRoadsByKeyboard, TheProfileRoad) {
    DemoRoad demo = road("normal", "normal");
    ASSERT_TRUE(demo.reach(100));
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(150));  // the built-in adapter (LM9) is chosen; the arrows go and come back
    demo.keys({"Up", "Down", "Return"});
    ASSERT_TRUE(demo.reach(400));  // adding or editing profiles is chosen; Tab leaves the list and comes back
    demo.keys({"Tab", "shift+Tab", "Return"});
    ASSERT_TRUE(demo.reach(200));
    ASSERT_TRUE(demo.reach(300));
    demo.type("lumetra");
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(700));          // the table has the focus, no row chosen
    demo.keys({"Down", "End", "Return"});  // the first profile, then the add-new row under the three
    ASSERT_TRUE(demo.reach(800));
    demo.type("Studio yz");
    demo.keys({"Left", "Left"});
    demo.type("\u00e4-");  // the umlaut refused, the hyphen where it was typed
    demo.keys({"End", "shift+Home", "ctrl+c", "Tab", "space"});
    ASSERT_TRUE(demo.waitForSecondWindow(true)) << "the profile type's menu";
    demo.press({"Down", "Escape"});  // closes the menu, keeping the type
    ASSERT_TRUE(demo.waitForSecondWindow(false));
    demo.keys({"space"});
    ASSERT_TRUE(demo.waitForSecondWindow(true));
    demo.press({"Down", "Return"});  // FTP upload
    ASSERT_TRUE(demo.waitForSecondWindow(false));
    ASSERT_TRUE(demo.keepShot());
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(1100));
    demo.keys({"ctrl+v", "Home"});
    demo.type("\u00fc@");
    demo.keys({"Tab", "Tab", "space"});  // past the network type to the authentication
    ASSERT_TRUE(demo.waitForSecondWindow(true)) << "the authentication's menu";
    demo.press({"Down", "Down", "Down", "Return"});  // WPA2-PSK, with AES
    ASSERT_TRUE(demo.waitForSecondWindow(false));
    demo.keys({"Tab", "Tab"});  // past the encryption to the key
    demo.type("Schl\u00fcssel-yz");
    demo.keys({"Left", "Left", "Left"});
    demo.type("\u00e40");
    ASSERT_TRUE(demo.keepShot());
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(1200));  // the automatic address's switch has the focus
    demo.keys({"space", "Tab"});
    demo.type("192.168.10.0");
    demo.keys({"Left"});
    demo.type("\u00e4z2");
    demo.keys({"Tab", "Tab", "space", "Tab"});  // the mask follows; the gateway's switch, its field
    demo.type("192.168.10.1");
    ASSERT_TRUE(demo.keepShot());
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(1300));
    demo.type("ftp.yz\u00e4.example");
    demo.keys({"Tab"});
    demo.type("2\u00e41");
    demo.keys({"Tab"});
    demo.type("/bilder/\u00fcx");
    demo.keys({"Tab", "Tab", "Tab"});  // past the server type and the anonymous login
    demo.type("fotograf");
    demo.keys({"Tab"});
    demo.type("geheim-\u00df9");
    ASSERT_TRUE(demo.keepShot());
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(1400));
    EXPECT_TRUE(demo.keysChangeTheView({"Next"})) << "Page Down scrolls the long summary";
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(1500));  // closing the wizard is chosen
    demo.keys({"Tab", "space"});
    ASSERT_TRUE(demo.waitForSecondWindow(true)) << "the export's save panel";
    demo.press({"Escape"});
    ASSERT_TRUE(demo.waitForSecondWindow(false)) << "Escape closes the save panel";
    demo.keys({"Return"});
    ASSERT_TRUE(demo.ended());
    EXPECT_EQ(demo.road(), (std::vector<int>{50, 100, 150, 400, 200, 300, 410, 700, 800, 1100, 1200, 1300,
                                             1400, 1410, 1500}));
    const std::string record = demo.adapterRecord();
    EXPECT_NE(record.find("profile 1 0 name=Studio -yz type=2 interface=3 ssid=@Studio -yz authentication=4 "
                          "encryption=4 key=Schlssel0-yz address=192.168.10.20 mask=255.255.255.0 "
                          "gateway=192.168.10.1 ftp-server=ftp.yz.example ftp-port=21 ftp-path=/bilder/x "
                          "ftp-user=fotograf ftp-password=geheim-9 hosts=1\n"),
              std::string::npos)
        << record;
}

TEST_P(DemoRoadsByKeyboard, ThePairingRoad) {
    DemoRoad demo = road("pairing", "pairing");
    ASSERT_TRUE(demo.reach(2010));  // the password field has the focus
    demo.focus();
    // Refused by the adapter; the "z" of each keyboard's own key is what BackSpace takes away. (An
    // umlaut would do on a German keyboard only: xdotool types one an English keyboard lacks on a
    // key it maps for the moment, which GTK may read after the mapping is gone.)
    demo.type("lumtrz");
    demo.keys({"Return"});
    ASSERT_TRUE(demo.showsRed()) << "the refused password's message";
    // The refused password is selected for a new try; End keeps it to be mended instead.
    demo.keys({"End", "BackSpace", "Left", "Left"});
    demo.type("e");
    demo.keys({"End"});
    demo.type("a");
    demo.keys({"Tab", "space"});  // Next, pressed by its key
    ASSERT_TRUE(demo.reach(2100));
    demo.keys({"Return"});
    ASSERT_TRUE(demo.ended());
    EXPECT_EQ(demo.road(), (std::vector<int>{50, 2000, 2010, 2050, 2100}));
    const std::string record = demo.adapterRecord();
    EXPECT_NE(record.find("pairing-result 0x2001"), std::string::npos) << record;
    EXPECT_EQ(record.find("hosts=1"), record.find("hosts=", record.find("profile 0 0 ")))
        << "this computer paired: " << record;
}

TEST_P(DemoRoadsByKeyboard, TheEasySetupRoad) {
    DemoRoad demo = road("easy-setup", "easy-setup");
    ASSERT_TRUE(demo.reach(2210));
    demo.focus();
    demo.type("umetra");
    demo.keys({"Home"});
    demo.type("l");
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(2300));  // the interface's pop-up has the focus, the first chosen
    demo.keys({"space"});
    ASSERT_TRUE(demo.waitForSecondWindow(true)) << "the interfaces' menu";
    demo.press({"Down", "Escape"});
    ASSERT_TRUE(demo.waitForSecondWindow(false));
    demo.keys({"space"});
    ASSERT_TRUE(demo.waitForSecondWindow(true));
    demo.press({"Down", "Return"});  // Wi-Fi 2
    ASSERT_TRUE(demo.waitForSecondWindow(false));
    ASSERT_TRUE(demo.keepShot());
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(2500));
    demo.keys({"Return"});
    ASSERT_TRUE(demo.ended());
    EXPECT_EQ(demo.road(), (std::vector<int>{50, 2200, 2210, 2250, 2300, 2400, 2500}));
    EXPECT_NE(demo.adapterRecord().find("pairing-result 0x2001"), std::string::npos) << demo.adapterRecord();
    const std::string calls = orvel::test::fileText(demo.folder() / "wifi-calls.log");
    EXPECT_NE(calls.find("registProfileAndConnect interface=wlan1 ssid=Lumetra Studio"), std::string::npos)
        << calls;
}

INSTANTIATE_TEST_SUITE_P(Keyboards, DemoRoadsByKeyboard,
                         ::testing::Values(Keyboard{"en", "en_US", "us"}, Keyboard{"de", "de_DE", "de"}),
                         [](const ::testing::TestParamInfo<Keyboard>& info) { return info.param.name; });

TEST(DemoRoadsOnScreen, TheNormalDemoChoosesTheDestinationFolder) {
    DemoRoad demo("normal", "normal-folder");
    ASSERT_TRUE(demo.reach(100));
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(150));
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(400));
    demo.clickPage(30, 230 - 2 * kMatrixRowPitch);  // the destination folder (no printer action)
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(550));
    // The page offers Pictures/Lumetra in the demo's home; a folder inside it is typed at its end.
    fs::path offered;
    for (const auto& entry : fs::recursive_directory_iterator(demo.folder()))
        if (entry.is_directory() && entry.path().filename() == "Lumetra" &&
            entry.path().parent_path().filename() == "Pictures")
            offered = entry.path();
    ASSERT_FALSE(offered.empty());
    fs::create_directory(offered / "Road");
    demo.fill(240, 219, "/Road");
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(1500));
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.ended());
    EXPECT_EQ(demo.road(), (std::vector<int>{50, 100, 150, 400, 550, 1500}));
    std::string pref;
    for (const auto& entry : fs::recursive_directory_iterator(demo.folder()))
        if (entry.path().filename() == "Lumetra.pref") pref = orvel::test::fileText(entry.path());
    EXPECT_NE(pref.find("<string>" + (offered / "Road").string() + "</string>"), std::string::npos) << pref;
}

TEST(DemoRoadsOnScreen, ThePairingDemoPairsThisComputerWithTheTypedPassword) {
    DemoRoad demo("pairing", "pairing");
    ASSERT_TRUE(demo.reach(2010));
    demo.fill(250, 223, "lumetra");
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(2100));
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.ended());
    EXPECT_EQ(demo.road(), (std::vector<int>{50, 2000, 2010, 2050, 2100}));
    const std::string record = demo.adapterRecord();
    EXPECT_NE(record.find("pairing-result 0x2001"), std::string::npos) << record;
    EXPECT_NE(record.find("profile 0 0 name=Studio type=1 interface=0 ssid=Lumetra Studio authentication=4 "),
              std::string::npos)
        << record;
    EXPECT_EQ(record.find("hosts=1"), record.find("hosts=", record.find("profile 0 0 ")))
        << "this computer paired: " << record;
}

// A refused password is selected in its field, so the second try typed by keyboard alone replaces
// it (it was appended to it and refused again).
TEST(DemoRoadsOnScreen, ThePairingDemoTakesTheSecondTryTypedOverTheRefusedPassword) {
    DemoRoad demo("pairing", "pairing-retry");
    ASSERT_TRUE(demo.reach(2010));
    demo.fill(250, 223, "wrong");
    demo.keys({"Return"});
    ASSERT_TRUE(demo.showsRed());
    ASSERT_TRUE(demo.keepShot());  // the refusal, the password selected
    demo.type("lumetra");
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(2100));
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.ended());
    EXPECT_EQ(demo.road(), (std::vector<int>{50, 2000, 2010, 2050, 2100}));
    EXPECT_NE(demo.adapterRecord().find("pairing-result 0x2001"), std::string::npos) << demo.adapterRecord();
}

// The wizard's questions and notices end on Escape as their cancelling button ends them: the Delete
// Profile question as No (the profile stays), the notice that no browser showed the help as OK.
TEST(DemoRoadsOnScreen, EscapeAnswersTheDeleteQuestionAndTheHelpNotice) {
    DemoRoad demo("normal", "normal-escape", {"BROWSER=false"});
    ASSERT_TRUE(demo.reach(100));
    demo.keys({"ctrl+question"});  // Lumetra Help
    std::optional<Window> notice = demo.secondWindow();
    ASSERT_TRUE(notice) << "no notice that the help was not shown";
    ASSERT_TRUE(waitUntilShown(
        *notice, [](const Shot& shot) { return shot.countAll(isDark) > 200; },
        "lumetra-demo-help-not-shown.png"));
    support::xdotool({"windowfocus", std::to_string(*notice)});
    demo.press({"Escape"});
    ASSERT_TRUE(demo.waitForSecondWindow(false)) << "Escape left the help notice open";

    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(150));
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(400));
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(200));
    ASSERT_TRUE(demo.reach(300));
    demo.type("lumetra");
    demo.keys({"Return"});
    ASSERT_TRUE(demo.reach(700));
    demo.keys({"Down"});  // the first profile
    ASSERT_TRUE(demo.keepShot());
    const std::string before = demo.adapterRecord();
    demo.clickPage(522, 244);  // Delete Profile
    std::optional<Window> question = demo.secondWindow();
    ASSERT_TRUE(question) << "no Delete Profile question";
    ASSERT_TRUE(waitUntilShown(
        *question, [](const Shot& shot) { return shot.countAll(isDark) > 200; },
        "lumetra-demo-delete-profile-question.png"));
    support::xdotool({"windowfocus", std::to_string(*question)});
    demo.press({"Escape"});
    ASSERT_TRUE(demo.waitForSecondWindow(false)) << "Escape left the question open";
    ASSERT_TRUE(demo.keepShot());
    EXPECT_EQ(demo.road().back(), 700);
    EXPECT_EQ(demo.adapterRecord(), before) << "the profile stays";
}

TEST(DemoRoadsOnScreen, TheEasySetupDemoJoinsTheNetworkAndPairs) {
    DemoRoad demo("easy-setup", "easy-setup");
    ASSERT_TRUE(demo.reach(2210));
    demo.fill(250, 223, "lumetra");
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(2300));  // the first of the two interfaces is chosen already
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.reach(2500));
    ASSERT_TRUE(demo.next());
    ASSERT_TRUE(demo.ended());
    EXPECT_EQ(demo.road(), (std::vector<int>{50, 2200, 2210, 2250, 2300, 2400, 2500}));
    const std::string record = demo.adapterRecord();
    EXPECT_NE(record.find("pairing-result 0x2001"), std::string::npos) << record;
    EXPECT_EQ(record.find("hosts=1"), record.find("hosts=", record.find("profile 0 0 ")))
        << "this computer paired: " << record;
    const std::string calls = orvel::test::fileText(demo.folder() / "wifi-calls.log");
    EXPECT_NE(
        calls.find("registProfileAndConnect interface=wlan0 ssid=Lumetra Studio key-mgmt=wpa-psk key=given"),
        std::string::npos)
        << calls;
}

// Without a display nobody could see the wizard: it says so and ends, and makes no demo folder.
TEST(ProgramWithoutADisplay, SaysSoOnStandardErrorAndEndsWithAFailure) {
    StagedLumetra lumetra({"Ptpsock.framework", "OvNimbrelLM7.framework"});
    const fs::path program = lumetra.applicationFolder() / "Lumetra.app/Contents/MacOS/Lumetra";
    std::string said;
    const int status = orvel::test::runProgram({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                                "LD_LIBRARY_PATH=" + orvel::test::stageFolder() + "/lib",
                                                "TMPDIR=" + lumetra.temporaryFolder().string(), "sh", "-c",
                                                "exec \"$0\" --demo 2>&1", program.string()},
                                               &said);
    EXPECT_EQ(status, 1) << said;
    EXPECT_NE(said.find("Lumetra: no display"), std::string::npos) << said;
    EXPECT_FALSE(lumetra.demoFolder().has_value());
}

// An installed Lumetra carries no demo bundle: asked for the demo, it says so, display or not.
TEST(ProgramWithoutItsDemoBundle, RefusesTheDemoNamingTheBundle) {
    StagedLumetra lumetra({"Ptpsock.framework", "OvNimbrelLM7.framework"});
    const fs::path app = lumetra.applicationFolder() / "Lumetra.app";
    const fs::path bundle = app / "Contents/Resources/Demo/LumetraDemo.bundle";
    ASSERT_TRUE(fs::remove_all(bundle) > 0);
    std::string said;
    const int status = orvel::test::runProgram(
        {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
         "LD_LIBRARY_PATH=" + orvel::test::stageFolder() + "/lib",
         "TMPDIR=" + lumetra.temporaryFolder().string(), "sh", "-c", "exec \"$0\" --demo=pairing 2>&1",
         (app / "Contents/MacOS/Lumetra").string()},
        &said);
    EXPECT_EQ(status, 1) << said;
    EXPECT_NE(said.find("Lumetra: the demo bundle " + bundle.string() + " is missing"), std::string::npos)
        << said;
    EXPECT_FALSE(lumetra.demoFolder().has_value());
}

}  // namespace
}  // namespace lumetra::test
