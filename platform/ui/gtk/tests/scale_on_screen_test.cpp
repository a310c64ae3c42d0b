#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gtk_test_support.h"
#include "orvel/ui/application.h"
#include "orvel/ui/button.h"
#include "orvel/ui/gtk/backend.h"
#include "orvel/ui/gtk/presenter.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui::gtk {
namespace {

using support::DesktopSettings;

// The scale a desktop at `dpi` asks for, with GDK_DPI_SCALE on top as the tests' environment sets it.
double askedScale(int dpi) {
  const char* factor = std::getenv("GDK_DPI_SCALE");
  return dpi / 96.0 * (factor ? std::atof(factor) : 1.0);
}

// The columns and rows of the picture that hold pure red: the swatch as the screen shows it.
Size redExtent(const Image& shot) {
  int left = shot.width(), right = -1, top = shot.height(), bottom = -1;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (support::rgb(shot.pixel(x, y)) == 0xff0000) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  return right < 0 ? Size{0, 0} : Size{double(right - left + 1), double(bottom - top + 1)};
}

// A window at the desktop's font resolution (an XSETTINGS manager of the test's own): frames,
// places, texts and self-drawn views all grow by the same scale, as a person asking for large text
// expects, and nothing is cut.
class ScaleOnScreen : public ::testing::Test {
 protected:
  ScaleOnScreen() : app(RunLoop::main()) {
    joinRunLoop();
    window = std::make_shared<Window>(Rect{40, 40, 300, 160});
    window->setTitle("Large text");
    label = std::make_shared<TextField>(Rect{20, 128, 200, 17});
    label->setEditable(false);
    label->setBezeled(false);
    label->setStringValue("Network name:");
    field = std::make_shared<TextField>(Rect{20, 96, 200, 24});
    swatch = std::make_shared<support::Swatch>(Rect{240, 90, 40, 40});
    next = std::make_shared<Button>(Rect{190, 10, 100, 32}, "Continue");
    next->setKeyEquivalent("\r");
    next->setAction([this](Object&) { ++nextClicks; });
    for (auto v : std::initializer_list<std::shared_ptr<View>>{label, field, swatch, next})
      window->contentView()->addSubview(v);
  }
  ~ScaleOnScreen() override { RunLoop::main().setOutsidePollSource(nullptr); }

  // The window's size on the X server, its swatch's on the screen, the button's allocation.
  void expectScaled(const WindowMirror& mirror, double scale, const std::string& shot) {
    SCOPED_TRACE(shot);
    support::waitUntilSized(mirror, {std::ceil(300 * scale), std::ceil(160 * scale)});
    support::waitUntilDrawnAgain(mirror);
    const Image onScreen = support::screenArea(mirror.gtkWindow());
    EXPECT_TRUE(onScreen.savePng(support::screensDir() / shot));
    const Size red = redExtent(onScreen);
    EXPECT_NEAR(red.width, 40 * scale, 1);
    EXPECT_NEAR(red.height, 40 * scale, 1);
    GtkAllocation button;
    gtk_widget_get_allocation(mirror.widgetFor(*next), &button);
    EXPECT_NEAR(button.width, 100 * scale, 1);
    EXPECT_NEAR(button.height, 32 * scale, 1);
    EXPECT_EQ(support::misplacedWidgets(mirror, *window->contentView()), std::vector<std::string>{});
    EXPECT_EQ(support::cutTexts(mirror, *window->contentView()), std::vector<std::string>{});
    EXPECT_EQ(support::mismeasuredTexts(mirror, *window->contentView()), std::vector<std::string>{});
    EXPECT_EQ(support::outsideWorkArea(mirror), std::vector<std::string>{});
  }

  Application app;
  std::shared_ptr<Window> window;
  std::shared_ptr<TextField> label, field;
  std::shared_ptr<support::Swatch> swatch;
  std::shared_ptr<Button> next;
  int nextClicks = 0;
};

TEST_F(ScaleOnScreen, TheWholeWindowGrowsWithTheDesktopsFontResolution) {
  for (const int dpi : {96, 120, 144}) {
    SCOPED_TRACE(dpi);
    DesktopSettings desktop(dpi);
    window->makeKeyAndOrderFront();
    WindowMirror mirror(*window);
    mirror.show();
    support::waitUntilShown(mirror);
    const double scale = askedScale(dpi);
    EXPECT_DOUBLE_EQ(layoutScale(), scale);
    // The model's screen in points: the 800 x 600 pixels of the tests' X server at the scale.
    EXPECT_NEAR(gdkScreens().front().frame.width(), 800 / scale, 1e-9);
    EXPECT_NEAR(gdkScreens().front().frame.height(), 600 / scale, 1e-9);
    expectScaled(mirror, scale, "gtk-scale-" + std::to_string(dpi) + ".png");
    // A click in the middle of the self-drawn view lands in its middle in the model's points.
    swatch->pressedAt.clear();
    support::pointAt(mirror, *swatch);
    support::xdotool({"click", "1"});
    ASSERT_EQ(swatch->pressedAt.size(), 2u);  // pressed and let go
    EXPECT_NEAR(swatch->pressedAt[0].x, 260, 1);
    EXPECT_NEAR(swatch->pressedAt[0].y, 110, 1);
  }
}

TEST_F(ScaleOnScreen, FollowsTheDesktopWhenItChangesTheResolutionWhileShown) {
  DesktopSettings desktop(96);
  const Presenter presenter(app);  // shows the window, and keeps the application's screens
  window->makeKeyAndOrderFront();
  ASSERT_NE(presenter.mirrorFor(*window), nullptr);
  const WindowMirror& mirror = *presenter.mirrorFor(*window);
  support::waitUntilShown(mirror);
  for (const int dpi : {144, 120, 96}) {
    SCOPED_TRACE(dpi);
    desktop.setDpi(dpi);
    expectScaled(mirror, askedScale(dpi), "gtk-scale-changed-" + std::to_string(dpi) + ".png");
    EXPECT_NEAR(app.mainScreen().frame.width(), 800 / askedScale(dpi), 1e-9) << "the application's screens";
  }
}

TEST_F(ScaleOnScreen, AResolutionOutOfReasonIsHeldToWhatStillLaysOut) {
  const struct {
    int dpi;
    double scale;
  } cases[] = {{9600, 4}, {12, 0.5}};
  DesktopSettings desktop(96);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    desktop.setDpi(c.dpi);
    EXPECT_DOUBLE_EQ(layoutScale(), c.scale);
  }
}

// At a scale that makes the window larger than the screen's work area (the tests' screen is 800 x
// 600), the window stays on the screen, and its content scrolls to the control the keyboard reaches.
TEST_F(ScaleOnScreen, AWindowLargerThanTheWorkAreaKeepsEveryControlInReach) {
  DesktopSettings desktop(96);
  desktop.setDpi(static_cast<int>(std::lround(96 * 4 / askedScale(96))));  // a scale of 4: 1200 x 640
  window->makeKeyAndOrderFront();
  WindowMirror mirror(*window);
  mirror.show();
  support::waitUntilShown(mirror);
  support::waitUntilDrawnAgain(mirror);
  GdkWindow* shown = gtk_widget_get_window(mirror.gtkWindow());
  EXPECT_EQ(support::outsideWorkArea(mirror), std::vector<std::string>{});
  // The keyboard reaches the button at the lower right; it is scrolled into view and takes a click.
  for (int tab = 0; tab < 4 && window->firstResponder() != next.get(); ++tab)
    support::xdotool({"key", "Tab"});
  ASSERT_EQ(window->firstResponder(), next.get());
  support::waitUntilDrawnAgain(mirror);
  EXPECT_TRUE(support::screenArea(mirror.gtkWindow()).savePng(support::screensDir() / "gtk-scale-fit.png"));
  GtkAllocation button;
  gtk_widget_get_allocation(mirror.widgetFor(*next), &button);
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(mirror.widgetFor(*next), mirror.gtkWindow(), button.width / 2,
                                   button.height / 2, &x, &y);
  EXPECT_GT(x, 0);
  EXPECT_GT(y, 0);
  EXPECT_LT(x, gdk_window_get_width(shown));
  EXPECT_LT(y, gdk_window_get_height(shown));
  support::pointAt(mirror, *next);
  support::xdotool({"click", "1"});
  EXPECT_EQ(nextClicks, 1);
}

}  // namespace
}  // namespace orvel::ui::gtk
