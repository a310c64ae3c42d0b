// Lumetra's windows on the screen through the GTK backend, under the tests' private Xvfb: pages 50
// and 100 and the about box, each judged for blank, misplaced and overlapping controls and kept as
// a screenshot in build/screens.
#include <gtest/gtest.h>

#include "../ApplicationHarness.h"
#include "Adapter/VendorCommands.h"
#include "LMAboutWindow.h"
#include "ScreenJudge.h"
#include "gtk_test_support.h"
#include "orvel/ui/gtk/backend.h"

using namespace lumetra;
using namespace lumetra::test;
namespace support = orvel::ui::gtk::support;

namespace {

using OnScreen = ApplicationHarness;

TEST_F(OnScreen, TheFirstPagesAndTheAboutBox) {
    orvel::ui::gtk::joinRunLoop();
    // State changes are drawn at once, not faded in, so a screenshot shows the state it was taken in.
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    auto& adapter = *session.desk.adapter;
    adapter.inject(kOpGetWizardMode, sim::Fault::hold());  // page 50 waits for the answer
    launch();
    auto& window = *delegate->windowController()->window();
    orvel::ui::gtk::WindowMirror mirror(window);
    mirror.show();
    ASSERT_TRUE(driver->waitUntil([&] { return adapter.waitUntilHeld(kOpGetWizardMode, 1); },
                                  std::chrono::seconds(20)));
    judge(mirror, window, "lumetra-page50.png");
    adapter.release(kOpGetWizardMode);
    ASSERT_TRUE(waitForPage(100));
    driver->settle();
    judge(mirror, window, "lumetra-page100.png");

    orvel::ui::testing::WhenShown answer([&](orvel::ui::testing::Driver& box) {
        orvel::ui::gtk::WindowMirror aboutMirror(box.window());
        aboutMirror.show();
        support::waitUntilShown(aboutMirror);
        const orvel::ui::Image shot = aboutMirror.snapshot();
        EXPECT_TRUE(shot.savePng(support::screensDir() / "lumetra-about.png"));
        EXPECT_EQ(support::rgb(shot.pixel(20, 20)), support::rgb(box.window().render().pixel(20, 20)))
            << "the panel as the model draws it";
        box.pressAt({kAboutSize.width / 2, kAboutSize.height / 2});
    });
    driver->chooseMenuItem("Lumetra/About Lumetra");
    EXPECT_TRUE(answer.ran()) << answer.failure();
}

}  // namespace
