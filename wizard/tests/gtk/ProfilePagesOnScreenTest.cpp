// The profile pages on the screen through the GTK backend, under the tests' private Xvfb: each page
// of the profile road with values filled in, judged for blank, misplaced and overlapping controls
// and kept as a screenshot in build/screens.
#include <gtest/gtest.h>

#include "../ProfileHarness.h"
#include "gtk_test_support.h"
#include "orvel/ui/gtk/backend.h"

using namespace lumetra;
using namespace lumetra::test;
namespace support = orvel::ui::gtk::support;

namespace {

class ProfilePagesOnScreen : public ProfileHarness {
protected:
    void judge(const char* name) {
        auto& window = *delegate->windowController()->window();
        driver->settle();
        mirror->refresh();
        support::waitUntilShown(*mirror);
        const orvel::ui::Image shot = mirror->snapshot();
        ASSERT_TRUE(shot.savePng(support::screensDir() / name));
        EXPECT_EQ(shot.size(), window.contentRect().size);
        const auto background = support::rgb(shot.pixel(1, 1));
        EXPECT_EQ(support::blankControls(*window.contentView(), shot, background), std::vector<std::string>{})
            << name;
        EXPECT_EQ(support::misplacedWidgets(*mirror, *window.contentView()), std::vector<std::string>{})
            << name;
        EXPECT_EQ(support::overlappingWidgets(*mirror, *window.contentView()), std::vector<std::string>{})
            << name;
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

}  // namespace
