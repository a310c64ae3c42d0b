// The profile pages on the screen through the GTK backend, under the tests' private Xvfb: each page
// of the profile road with values filled in, judged for blank, misplaced and overlapping controls
// and kept as a screenshot in build/screens; the keyboard alone on them, on the first page and on
// the folder page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ProfileHarness.h"
#include "ScreenJudge.h"
#include "SelectDestinationFolderViewController.h"
#include "gtk_test_support.h"
#include "orvel/ui/button.h"
#include "orvel/ui/gtk/backend.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/text_field.h"

using namespace lumetra;
using namespace lumetra::test;
namespace support = orvel::ui::gtk::support;

namespace {

class ProfilePagesOnScreen : public ProfileHarness {
protected:
    void judge(const char* name) {
        driver->settle();
        lumetra::test::judge(*mirror, *delegate->windowController()->window(), name);
    }
    std::optional<orvel::ui::gtk::WindowMirror> mirror;
};

TEST_F(ProfilePagesOnScreen, TheProfileRoad) {
    if (!LMMainWindowController::isRegistered(1500)) registerRecordingPage(1500);
    orvel::ui::gtk::joinRunLoop();
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    openProfiles(1, {profileNamed("Home"), profileNamed("Office", 2), profileNamed("Locked")}, {2});
    mirror.emplace(*delegate->windowController()->window());
    mirror->show();
    driver->selectRow(1001, 2);
    judge("lumetra-page700.png");

    driver->selectRow(1001, 3);
    driver->click("Next");
    driver->type(1001, "Studio FTP");
    driver->choose(2001, "Transfer (WAN)");
    driver->choose(2002, "Ethernet and wireless");
    judge("lumetra-page800.png");

    driver->click("Next");
    driver->type(1001, "studio-net");
    driver->choose(2003, "Shared key");
    driver->choose(2004, "WEP 64-bit");
    driver->type(1002, "01234567g");
    judge("lumetra-page1100.png");

    driver->deleteBackward(1002, 9);
    driver->type(1002, "abcde");
    driver->click("Next");
    driver->setChecked(2001, false);
    driver->type(1001, "192.168.10.20");
    driver->pressTab();
    driver->setChecked(2002, true);
    driver->type(1003, "192.168.10.1");
    driver->type(1002, "5");
    driver->click("Next");  // refused: the mask's message shows
    judge("lumetra-page1200.png");

    driver->deleteBackward(1002, 1);
    driver->click("Next");
    driver->type(1001, "ftp.studio.example.org");
    driver->type(1002, "21");
    driver->type(1004, "photographer");
    driver->type(1005, "pa55word");
    driver->setChecked(2004, true);
    judge("lumetra-page1300.png");

    driver->click("Next");
    judge("lumetra-page1400.png");

    adapter().inject(kOpStoreProfile, sim::Fault::hold());
    driver->click("Next");
    ASSERT_TRUE(driver->waitUntil([&] { return adapter().waitUntilHeld(kOpStoreProfile, 1); },
                                  std::chrono::seconds(20)));
    judge("lumetra-page1410.png");
    adapter().release(kOpStoreProfile);
    EXPECT_TRUE(waitForPage(1500));
    mirror.reset();
}

// A person at the X server with the keyboard: on page 700 with nothing chosen Return keeps the
// session and Tab reaches the profile table; on pages 800 (an empty name), 1100, 1200 and 1300 text
// typed into the middle of a field lands where the insertion point was, although each field's value
// is written back on every key.
class KeyboardOnPages : public ProfilePagesOnScreen {
protected:
    void SetUp() override {
        if (!LMMainWindowController::isRegistered(1500)) registerRecordingPage(1500);
        orvel::ui::gtk::joinRunLoop();
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    }
    void showWindow() {
        auto& window = *delegate->windowController()->window();
        mirror.emplace(window);
        mirror->show();
        support::waitUntilShown(*mirror);
        GtkWindow* shown = GTK_WINDOW(mirror->gtkWindow());
        gtk_window_present(shown);
        // The window manager gives the window the keyboard in its own time; keys sent before go
        // elsewhere.
        ASSERT_TRUE(orvel::RunLoop::main().runUntil([&] { return gtk_window_has_toplevel_focus(shown) != 0; },
                                                    std::chrono::seconds(10)))
            << "the window never got the keyboard";
    }
    static void keys(const std::vector<std::string>& names) {
        std::vector<std::string> arguments{"key", "--delay", "30"};
        arguments.insert(arguments.end(), names.begin(), names.end());
        support::xdotool(arguments);
    }
    static void type(const std::string& text) { support::xdotool({"type", "--delay", "30", text}); }
    void clickInto(int tag) {
        // A field the model just enabled is sensitive on the screen before the click.
        driver->settle();
        mirror->refresh();
        const auto [x, y] = support::screenPoint(*mirror, driver->find(tag));
        support::xdotool({"mousemove", "--sync", x, y, "click", "1"});
    }
    std::string text(int tag) { return driver->find<orvel::ui::TextField>(tag).stringValue(); }
    const orvel::ui::View* focused() { return delegate->windowController()->window()->firstResponder(); }
};

TEST_F(KeyboardOnPages, ReturnKeepsTheSessionAndMidFieldEditsStayWhereTyped) {
    openProfiles(1, {profileNamed("Home")});
    showWindow();
    // Page 700, nothing chosen: Return does nothing (it used to cancel the whole wizard).
    keys({"Return"});
    driver->settle();
    EXPECT_FALSE(app.isTerminated());
    EXPECT_EQ(currentPage(), 700);
    // Tab reaches the profile table.
    const auto* table = &driver->find(1001);
    bool reached = false;
    for (int i = 0; i < 8 && !reached; ++i) {
        keys({"Tab"});
        reached = focused() == table;
    }
    EXPECT_TRUE(reached) << "Tab never reached the profile table";
    driver->selectRow(1001, 1);  // the add-new row
    driver->click("Next");
    ASSERT_EQ(currentPage(), 800);

    // Page 800 opens in its name field; Return in it while empty keeps the session.
    EXPECT_EQ(focused(), &driver->find(1001));
    keys({"Return"});
    driver->settle();
    EXPECT_FALSE(app.isTerminated());
    type("Stuio");
    keys({"Left", "Left"});
    type("d");
    EXPECT_EQ(text(1001), "Studio");
    driver->choose(2001, "Transfer (WAN)");
    driver->choose(2002, "Ethernet and wireless");
    driver->click("Next");
    ASSERT_EQ(currentPage(), 1100);
    EXPECT_FALSE(window().currentViewController()->explanation().empty()) << "no empty explanation band";

    // Page 1100: the network name, then the secure key.
    clickInto(1001);
    type("abef");
    keys({"Left", "Left"});
    type("cd");
    EXPECT_EQ(text(1001), "abcdef");
    judge("lumetra-keys-page1100.png");
    driver->click("Next");
    ASSERT_EQ(currentPage(), 1200);
    EXPECT_FALSE(window().currentViewController()->explanation().empty()) << "no empty explanation band";

    // Page 1200 opens on the automatic switch (its address field is off): Space turns it off,
    // Tab reaches the address, which is edited in its middle.
    EXPECT_EQ(focused(), &driver->find(2001));
    keys({"space"});
    driver->settle();
    keys({"Tab"});
    EXPECT_EQ(focused(), &driver->find(1001));
    type("10.0.0.5");
    keys({"Home", "Right", "Right", "Right"});
    type("1");
    keys({"Delete"});
    EXPECT_EQ(text(1001), "10.1.0.5");
    keys({"Tab"});  // the mask follows the address
    driver->settle();
    driver->setChecked(2002, false);  // no gateway
    judge("lumetra-keys-page1200.png");
    driver->click("Next");
    ASSERT_EQ(currentPage(), 1300);
    EXPECT_FALSE(window().currentViewController()->explanation().empty()) << "no empty explanation band";

    // Page 1300 opens in the server field; its end, then its middle.
    type("ftp.exmple.org");
    keys({"Left", "Left", "Left", "Left", "Left", "Left", "Left", "Left"});
    type("a");
    EXPECT_EQ(text(1001), "ftp.example.org");
    judge("lumetra-keys-page1300.png");
    mirror.reset();
}

// Page 700 by keyboard alone: Tab reaches the profile table, the arrows, Home and End choose rows as
// clicks would (Next turns on, the row's profile is the one edited), and Return goes on.
TEST_F(KeyboardOnPages, TheArrowsChooseAProfileAndReturnEditsIt) {
    openProfiles(1, {profileNamed("Home"), profileNamed("Office")});
    showWindow();
    const auto& table = driver->find<orvel::ui::TableView>(1001);
    for (int i = 0; i < 8 && focused() != &table; ++i) keys({"Tab"});
    ASSERT_EQ(focused(), &table) << "Tab never reached the profile table";
    EXPECT_FALSE(driver->find<orvel::ui::Button>(kNextButtonTag).isEnabled()) << "nothing chosen yet";
    std::vector<int> rows;
    for (const char* key : {"Down", "Down", "Down", "Up", "Home", "End", "Up"}) {
        keys({key});
        driver->settle();
        rows.push_back(table.selectedRow());
    }
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 1, 0, 2, 1}));
    EXPECT_TRUE(driver->find<orvel::ui::Button>(kNextButtonTag).isEnabled());
    judge("lumetra-keys-page700.png");
    keys({"Return"});
    driver->settle();
    ASSERT_EQ(currentPage(), 800);
    EXPECT_EQ(controller().currentProfileIndex(), 1);
    EXPECT_EQ(text(1001), "Office");
    mirror.reset();
}

// The first page shows from its arrival where the keys are (Cancel, which Space presses) and which
// button Return presses (Next); on page 550 a path that names no folder keeps Next off, yet Tab
// leaves the field for Choose..., which mends it, and on to Cancel.
TEST_F(KeyboardOnPages, TheFirstPageShowsItsFocusAndTabLeavesARefusedFolder) {
    launch();
    ASSERT_TRUE(waitForPage(100));
    showWindow();
    driver->settle();
    mirror->refresh();
    const auto* cancel = &driver->find(kCancelButtonTag);
    ASSERT_EQ(focused(), cancel);
    EXPECT_TRUE(gtk_widget_has_visible_focus(mirror->widgetFor(*cancel))) << "the focus shows at once";
    EXPECT_TRUE(gtk_style_context_has_class(
        gtk_widget_get_style_context(mirror->widgetFor(driver->find(kNextButtonTag))), "orvel-default"))
        << "Next shows it takes Return";
    judge("lumetra-keys-page100.png");

    delegate->windowController()->forward(SelectDestinationFolderViewController::kIdentifier);
    driver->settle();
    constexpr int kFolderField = SelectDestinationFolderViewController::kFolderFieldTag;
    mirror->refresh();  // the page opens with the keys in its field
    keys({"End", "shift+Home"});
    type("/nowhere/at/all");
    driver->settle();
    ASSERT_EQ(text(kFolderField), "/nowhere/at/all");
    EXPECT_FALSE(driver->find<orvel::ui::Button>(kNextButtonTag).isEnabled());
    keys({"Tab"});
    driver->settle();
    EXPECT_EQ(focused(), &driver->find(SelectDestinationFolderViewController::kBrowseButtonTag));
    for (int i = 0; i < 6 && focused() != cancel; ++i) {
        keys({"Tab"});
        driver->settle();
    }
    EXPECT_EQ(focused(), cancel) << "Tab reaches Cancel";
    judge("lumetra-keys-page550-refused.png");
    mirror.reset();
}

}  // namespace
