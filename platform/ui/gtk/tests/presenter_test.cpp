#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "gtk_test_support.h"
#include "orvel/ui/alert.h"
#include "orvel/ui/application.h"
#include "orvel/ui/button.h"
#include "orvel/ui/gtk/presenter.h"
#include "orvel/ui/testing.h"
// Last: Xlib's macros (None, Status) would clash with names above.
#include <gdk/gdkx.h>

namespace orvel::ui::gtk {
namespace {

// What an X client of the test's server prints about a window (xwininfo, xprop).
std::string xOutput(const std::string& command, GtkWidget* window) {
  gdk_display_sync(gdk_display_get_default());
  const std::string line =
      command + " -id " + std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(window))) + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(line.c_str(), "r"), pclose);
  std::string out;
  char buffer[512];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  return out;
}

// The number after "<label>" in xwininfo's report.
int xwininfoValue(const std::string& report, const std::string& label) {
  const auto at = report.find(label);
  return at == std::string::npos ? -1 : std::stoi(report.substr(at + label.size()));
}

class PresenterTest : public ::testing::Test {
 protected:
  PresenterTest() : app(RunLoop::main()) { joinRunLoop(); }
  ~PresenterTest() override { RunLoop::main().setOutsidePollSource(nullptr); }
  Application app;
};

TEST_F(PresenterTest, WindowsAndSheetsComeAndGoWithTheModel) {
  Presenter presenter(app);
  auto window = std::make_shared<Window>(Rect{100, 100, 300, 200});
  EXPECT_EQ(presenter.mirrorFor(*window), nullptr);
  window->makeKeyAndOrderFront();
  ASSERT_NE(presenter.mirrorFor(*window), nullptr);
  support::waitUntilShown(*presenter.mirrorFor(*window));

  auto sheet = std::make_shared<Window>(Rect{0, 0, 200, 80});
  int answer = -1;
  app.beginSheet(sheet, *window, [&](int response) { answer = response; });
  WindowMirror* sheetMirror = presenter.mirrorFor(*sheet);
  ASSERT_NE(sheetMirror, nullptr);
  GtkWindow* shown = GTK_WINDOW(sheetMirror->gtkWindow());
  EXPECT_TRUE(gtk_window_get_modal(shown));
  EXPECT_EQ(gtk_window_get_transient_for(shown), GTK_WINDOW(presenter.mirrorFor(*window)->gtkWindow()));
  app.endSheet(*sheet, 7);
  EXPECT_TRUE(app.runUntil([&] { return answer == 7; }, std::chrono::seconds(5)));
  EXPECT_EQ(presenter.mirrorFor(*sheet), nullptr);

  window->orderOut();
  EXPECT_EQ(presenter.mirrorFor(*window), nullptr);
}

// While a modal alert is up, the loop's timer, a GTK click and a perform from another thread all
// run; the alert's answer is the button GTK clicked.
TEST_F(PresenterTest, AModalAlertKeepsTheLoopTurningAndAnswers) {
  Presenter presenter(app);
  auto window = std::make_shared<Window>(Rect{100, 100, 400, 300});
  window->makeKeyAndOrderFront();
  Alert alert;
  alert.setMessageText("Replace the existing settings?");
  alert.setInformativeText("The camera keeps the settings it has until you send new ones.");
  alert.addButtonWithTitle("Replace");
  alert.addButtonWithTitle("Cancel");

  int fired = 0;
  bool performed = false, modalOnScreen = false;
  auto timer =
      RunLoop::main().addTimer(std::chrono::milliseconds(10), Duration::zero(), [&](Timer&) { ++fired; });
  std::thread worker([&] { RunLoop::main().perform([&] { performed = true; }); });
  // A person's click, once the alert is on the screen and the others have run.
  auto clicker = RunLoop::main().addTimer(
      std::chrono::milliseconds(20), std::chrono::milliseconds(20), [&](Timer& self) {
        Window* shown = app.modalWindow();
        WindowMirror* mirror = shown ? presenter.mirrorFor(*shown) : nullptr;
        if (!mirror || !gtk_widget_get_mapped(mirror->gtkWindow()) || fired == 0 || !performed) return;
        GtkWindow* gtkAlert = GTK_WINDOW(mirror->gtkWindow());
        modalOnScreen =
            gtk_window_get_modal(gtkAlert) &&
            gtk_window_get_transient_for(gtkAlert) == GTK_WINDOW(presenter.mirrorFor(*window)->gtkWindow());
        RunLoop::main().runUntilIdle();
        const Image shot = mirror->snapshot();
        EXPECT_TRUE(shot.savePng(support::screensDir() / "gtk-alert.png"));
        EXPECT_EQ(support::blankControls(*shown->contentView(), shot, support::rgb(shot.pixel(1, 1))),
                  std::vector<std::string>{});
        EXPECT_EQ(support::misplacedWidgets(*mirror, *shown->contentView()), std::vector<std::string>{});
        gtk_button_clicked(GTK_BUTTON(mirror->widgetFor(testing::Driver(*shown).find("Cancel"))));
        self.invalidate();
      });
  const int answer = alert.runModal();
  worker.join();
  EXPECT_EQ(answer, AlertSecondButtonReturn);
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(performed);
  EXPECT_TRUE(modalOnScreen);
}

// The notifier's kind of window: no title bar, in the top-right corner of the visible frame, above
// other windows, its opacity stepped. X's own clients are the judges.
TEST_F(PresenterTest, ABorderlessWindowAboveOthersSitsWhereTheModelPutsIt) {
  Presenter presenter(app);
  const Rect visible = app.mainScreen().visibleFrame;
  auto ticker = std::make_shared<Window>(Rect{0, 0, 240, 60}, Borderless);
  ticker->setFrameOrigin({visible.maxX() - 240, visible.maxY() - 60});
  ticker->setLevel(FloatingLevel);
  ticker->setAlphaValue(0.25);
  ticker->orderFront();
  WindowMirror* mirror = presenter.mirrorFor(*ticker);
  ASSERT_NE(mirror, nullptr);
  support::waitUntilShown(*mirror);

  const std::string place = xOutput("xwininfo", mirror->gtkWindow());
  EXPECT_EQ(xwininfoValue(place, "Absolute upper-left X:"), static_cast<int>(visible.maxX()) - 240) << place;
  EXPECT_EQ(xwininfoValue(place, "Absolute upper-left Y:"), 0) << place;
  EXPECT_EQ(xwininfoValue(place, "Width:"), 240) << place;
  EXPECT_EQ(xwininfoValue(place, "Height:"), 60) << place;
  const std::string properties = xOutput("xprop", mirror->gtkWindow());
  EXPECT_NE(properties.find("_NET_WM_STATE_ABOVE"), std::string::npos) << properties;
  // No decorations: the Motif hints' third field is 0.
  EXPECT_NE(properties.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0"), std::string::npos)
      << properties;
  EXPECT_NE(properties.find("_NET_WM_WINDOW_OPACITY(CARDINAL) = 1073741823"), std::string::npos)
      << properties;

  // The model's next step reaches X once the loop turned.
  ticker->setAlphaValue(0.5);
  RunLoop::main().runUntilIdle();
  EXPECT_NE(xOutput("xprop", mirror->gtkWindow()).find("_NET_WM_WINDOW_OPACITY(CARDINAL) = 2147483647"),
            std::string::npos);
}

}  // namespace
}  // namespace orvel::ui::gtk
