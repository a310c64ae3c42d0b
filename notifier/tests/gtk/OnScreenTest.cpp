// The notifier's windows on the screen through the GTK backend, under the tests' private Xvfb: the
// feed window in English and German, the preferences panel and the about box, each judged for
// blank, misplaced and overlapping controls and kept as a screenshot in build/screens.
#include <gtest/gtest.h>

#include <cmath>

#include "../../src/ui/QNFeedViewController.h"
#include "../../src/ui/QNPreferenceController.h"
#include "../../src/ui/QNVersionWindow.h"
#include "../FakeLoadSource.h"
#include "../QuillonFixture.h"
#include "gtk_test_support.h"
#include "orvel/run_loop.h"
#include "orvel/ui/application.h"
#include "orvel/ui/gtk/backend.h"
#include "orvel/ui/gtk/presenter.h"
#include "orvel/ui/testing.h"

namespace qn::test {
namespace {

namespace support = orvel::ui::gtk::support;
using orvel::Value;

// A number of xwininfo's report on the window.
int WindowInfo(GtkWidget* window, const std::string& label) {
    // Runs xwininfo anew on each call, so the number is the X server's own at that moment, not
    // what GTK or the model believes.
    return support::xwininfoValue(support::xOutput("xwininfo", window), label);
}

// Shows the window as it is now, keeps a screenshot and judges its controls.
void Judge(orvel::ui::gtk::WindowMirror& mirror, orvel::ui::Window& window, const char* name) {
    // The feed test judges one mirror twice with the language changed in between, so the widgets
    // are brought up to date before anything is measured.
    mirror.refresh();
    support::waitUntilShown(mirror);
    // In pixels at the layout's scale.
    const double scale = orvel::ui::gtk::layoutScale();
    // A started pixel counts as a whole one: 333 points at a scale of 1.25 are 416.25 pixels, so
    // 417 are expected.
    const orvel::ui::Size size{std::ceil(window.contentRect().width() * scale),
                               std::ceil(window.contentRect().height() * scale)};
    // The X server resizes a window in its own time; measured at once, the window could still have
    // its former size.
    support::waitUntilSized(mirror, size);
    const orvel::ui::Image shot = mirror.snapshot();
    // Saved before the checks, so a window that fails them still leaves its picture. A failed save
    // ends Judge alone: the calling test goes on.
    ASSERT_TRUE(shot.savePng(support::screensDir() / name));
    EXPECT_EQ(shot.size(), size) << name;
    EXPECT_EQ(WindowInfo(mirror.gtkWindow(), "Width:"), static_cast<int>(size.width)) << name;
    EXPECT_EQ(WindowInfo(mirror.gtkWindow(), "Height:"), static_cast<int>(size.height)) << name;
    // Each of these helpers returns a list of strings; comparing it with an empty one makes gtest
    // print the offenders, where a plain count would not.
    EXPECT_EQ(support::outsideWorkArea(mirror), std::vector<std::string>{}) << name;
    EXPECT_EQ(support::misplacedWidgets(mirror, *window.contentView()), std::vector<std::string>{}) << name;
    EXPECT_EQ(support::overlappingWidgets(mirror, *window.contentView()), std::vector<std::string>{}) << name;
    EXPECT_EQ(support::unnamedControls(mirror, *window.contentView()), std::vector<std::string>{}) << name;
}

// Fixture whose tests build their own WindowMirror for each window instead of leaving that to a
// presenter. The poll source is taken off the shared main run loop in the destructor's body, while
// app_ still exists, since members are destroyed after it.
class OnScreen : public QuillonFixture {
protected:
    OnScreen() {
        orvel::ui::gtk::joinRunLoop();
        // Without animations a snapshot cannot catch a window or control halfway through a
        // transition.
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
        MakeApplication(Environment("de_DE"));          // a region with English and German
        app_.setScreens(orvel::ui::gtk::gdkScreens());  // the X server's, in points at the layout's scale
    }
    ~OnScreen() override { orvel::RunLoop::main().setOutsidePollSource(nullptr); }
    orvel::ui::Application app_{orvel::RunLoop::main()};
};

TEST_F(OnScreen, TheFeedWindowInEnglishAndInGerman) {
    const std::string english = "EN";
    application_->setPreferenceLanguage(&english);
    application_->preferences().insert_or_assign("Last Connect Date",
                                                 Value(orvel::Date::fromUnix(1'800'000'000)));
    FakeLoadSource load;
    const char* titles[] = {"Orvel Quillon 2 version 2.1 is available", "Camera firmware 1.4 for the A7 body",
                            "Lens firmware 2.0",
                            "Network adapter firmware 3.2.1 improves the transfer speed of large pictures"};
    const char* products[] = {"Kavrel", "Camera", "Lens", "Adapter"};
    // Only the first item is software and only the second has priority 1. The dates lie a day
    // apart, the last at 1'790'000'000 + 3 * 86400 = 1'790'259'200.
    for (int i = 0; i < 4; ++i) {
        Value::Dictionary item{{"Title", Value(titles[i])},
                               {"Category", Value(i == 0 ? "Software" : "Firmware")},
                               {"Product Name", Value(products[i])},
                               {"Priority", Value(i == 1 ? "1" : "0")},
                               {"Link", Value("https://example.com/" + std::to_string(i))},
                               {"LocalDate", Value(orvel::Date::fromUnix(1'790'000'000 + i * 86400))}};
        load.items.push_back(item);
    }
    // Six camera entries against a limit of five leave one over, which gives the list its
    // remaining-firmware row below the four notices.
    load.firmware = {{"Camera", std::vector<Value::Dictionary>(6)}};
    load.limit = 5;
    QNRSSCache cache(*resources_, *defaults_, folder_.path() / "cache", folder_.path() / "run");
    // No services are given: this test opens no link and no other window from the feed.
    QNFeedViewController controller(*application_, cache, load, {});
    controller.openFeedWindow();
    orvel::ui::Window& window = *controller.feedWindow();
    orvel::ui::testing::Driver(window).selectRow(40, 1);
    // Declared after the controller, so that it is destroyed before the controller that provides
    // its window.
    orvel::ui::gtk::WindowMirror mirror(window);
    mirror.show();
    Judge(mirror, window, "quillon-feed-en.png");
    EXPECT_EQ(support::cutTexts(mirror, *window.contentView()), std::vector<std::string>{});
    // Kept now, because the same window is relaid in German below and its English width is then
    // gone.
    const double englishWidth = window.contentRect().width();
    // The first opening centres the window on the screen.
    const orvel::ui::Rect visible = app_.mainScreen().visibleFrame;
    const double scale = orvel::ui::gtk::layoutScale();  // X counts pixels, the model points
    const int englishX = WindowInfo(mirror.gtkWindow(), "Absolute upper-left X:");
    // Left edge plus half the width is the window's middle: 340 + 600 / 2 = 640 is the centre of a
    // screen 1280 pixels wide. Two pixels are allowed for rounding.
    EXPECT_NEAR(englishX + englishWidth * scale / 2, visible.midX() * scale, 2);

    // Widened at the screen's left edge, the German window stays on the screen.
    window.setFrameOrigin({visible.x(), window.frame().y()});
    const std::string german = "DE";
    // The language changes while the window is open, so this covers the relayout of a shown
    // window, not a fresh opening.
    application_->setPreferenceLanguage(&german);
    Judge(mirror, window, "quillon-feed-de.png");
    EXPECT_EQ(support::cutTexts(mirror, *window.contentView()), std::vector<std::string>{});
    EXPECT_GT(window.contentRect().width(), englishWidth) << "the German header buttons widen the window";
    const int germanX = WindowInfo(mirror.gtkWindow(), "Absolute upper-left X:");
    EXPECT_GE(germanX, static_cast<int>(visible.x() * scale));
    EXPECT_LE(germanX + WindowInfo(mirror.gtkWindow(), "Width:"), static_cast<int>(visible.maxX() * scale));

    // The remaining-firmware sheet in German: its window title is the caption, its texts whole.
    orvel::ui::testing::WhenShown sheet(
        [](orvel::ui::testing::Driver& s) {
            orvel::ui::gtk::WindowMirror sheetMirror(s.window());
            sheetMirror.show();
            Judge(sheetMirror, s.window(), "quillon-remain-firmware-de.png");
            EXPECT_EQ(support::cutTexts(sheetMirror, *s.window().contentView()), std::vector<std::string>{});
            EXPECT_EQ(s.window().title(), "Weitere Firmware-Aktualisierungen");
            s.click(63);
        },
        app_);
    // Row 4 follows the notices in rows 0 to 3. The handler above has to be in place before this
    // double click, which brings up the sheet it waits for.
    orvel::ui::testing::Driver(window).doubleClickRow(40, 4);
    orvel::ui::testing::Driver(window).settle();
    // Had the sheet never appeared, the checks inside the handler would have been skipped without
    // a word; this makes that a failure.
    EXPECT_TRUE(sheet.ran());
    EXPECT_EQ(sheet.failure(), "");
}

TEST_F(OnScreen, ThePreferencesPanel) {
    application_->preferences().insert_or_assign("Firmware Enabled", Value(true));
    QNPreferenceController controller(*application_);
    // Set up before the panel runs, because runPreferencesPanelModal returns only when the panel
    // is done; all looking and clicking happens inside this handler.
    orvel::ui::testing::WhenShown answer(
        [](orvel::ui::testing::Driver& d) {
            orvel::ui::gtk::WindowMirror mirror(d.window());
            mirror.show();
            Judge(mirror, d.window(), "quillon-preferences.png");
            EXPECT_EQ(support::cutTexts(mirror, *d.window().contentView()), std::vector<std::string>{});
            // Comes last: it ends the modal run, and the panel must still be up while it is
            // judged.
            d.click(12);
        },
        app_);
    controller.runPreferencesPanelModal("firmware");
    EXPECT_TRUE(answer.ran());
    EXPECT_EQ(answer.failure(), "");
}

// The schedule sheet in English and German: German check box titles are longer than the boxes the
// interface file draws.
TEST_F(OnScreen, TheScheduleSheetInEnglishAndInGerman) {
    for (const std::string language : {"EN", "DE"}) {
        application_->setPreferenceLanguage(&language);
        QNPreferenceController controller(*application_);
        const std::string shotName = "quillon-schedule-" + language + ".png";
        // Capturing by reference holds here: both handlers run within runPreferencesPanelModal
        // below, while language and shotName are still alive.
        orvel::ui::testing::WhenShown answer(
            [&](orvel::ui::testing::Driver& d) {
                d.setChecked(101, true);
                // The inner handler waits for the sheet that the click on 105 opens, so it is set
                // up before that click.
                orvel::ui::testing::WhenShown sheet(
                    [&](orvel::ui::testing::Driver& s) {
                        orvel::ui::gtk::WindowMirror mirror(s.window());
                        mirror.show();
                        Judge(mirror, s.window(), shotName.c_str());
                        EXPECT_EQ(support::cutTexts(mirror, *s.window().contentView()),
                                  std::vector<std::string>{})
                            << language;
                        s.click(412);
                    },
                    app_);
                d.click(105);
                // Lets the sheet come up, be judged and be dismissed by its own click before ran()
                // is asked and the panel is ended.
                d.settle();
                EXPECT_TRUE(sheet.ran()) << language;
                d.click(12);
            },
            app_);
        controller.runPreferencesPanelModal("schedule");
        EXPECT_TRUE(answer.ran());
        EXPECT_EQ(answer.failure(), "");
    }
}

TEST_F(OnScreen, TheAboutBox) {
    auto window = std::make_shared<QNVersionWindow>(*resources_, resources_->bundle().info());
    window->makeKeyAndOrderFrontOver(nullptr, app_.mainScreen());
    orvel::ui::gtk::WindowMirror mirror(*window);
    mirror.show();
    Judge(mirror, *window, "quillon-version.png");
    const orvel::ui::Image shot = mirror.snapshot();
    // One point inside the picture is sampled; any colour but pure black passes.
    EXPECT_EQ(support::rgb(shot.pixel(180, 200)) != 0, true) << "the picture is drawn";
}

}  // namespace
}  // namespace qn::test
