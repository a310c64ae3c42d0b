#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gtk_test_support.h"
#include "orvel/ui/alert.h"
#include "orvel/ui/application.h"
#include "orvel/ui/control_metrics.h"
#include "orvel/ui/gtk/presenter.h"
#include "orvel/ui/testing.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/text_metrics.h"

namespace orvel::ui::gtk {
namespace {

// Alerts shown as sheets and as modal windows, judged from the X server: what a person sees is
// what the server holds, not what GTK would draw into an image of its own.
class ModalOnScreenTest : public ::testing::Test {
 protected:
  ModalOnScreenTest() : app(RunLoop::main()) { joinRunLoop(); }
  ~ModalOnScreenTest() override { RunLoop::main().setOutsidePollSource(nullptr); }

  // The alert's window on the X screen with its texts and buttons drawn: more than a few colours
  // where the server shows it.
  bool drawnOnScreen(const Window& shown) {
    const WindowMirror* mirror = presenter.mirrorFor(shown);
    if (!mirror || !gtk_widget_get_mapped(mirror->gtkWindow())) return false;
    const Image onScreen = support::screenArea(mirror->gtkWindow());
    std::set<std::uint32_t> colours;
    for (int y = 0; y < onScreen.height(); ++y)
      for (int x = 0; x < onScreen.width(); ++x) colours.insert(support::rgb(onScreen.pixel(x, y)));
    return colours.size() > 8;
  }

  void expectDrawnOnScreen(const Window& shown, const std::string& shotName) {
    EXPECT_TRUE(app.runUntil([&] { return drawnOnScreen(shown); }, std::chrono::seconds(10)))
        << "the X server shows no texts or buttons where the alert is";
    if (const WindowMirror* mirror = presenter.mirrorFor(shown)) {
      EXPECT_TRUE(support::screenArea(mirror->gtkWindow()).savePng(support::screensDir() / shotName));
    }
  }

  // A person answers the alert at the X server: Return with the pointer over it, or a click on
  // its second button.
  void answer(const std::string& input, Window& shown) {
    const WindowMirror* mirror = presenter.mirrorFor(shown);
    ASSERT_NE(mirror, nullptr);
    if (input == "key") {
      support::pointAt(*mirror, *shown.contentView());
      support::xdotool({"key", "Return"});
    } else {
      support::pointAt(*mirror, testing::Driver(shown).find("Details"));
      support::xdotool({"click", "1"});
    }
  }

  static void prepare(Alert& alert) {
    alert.setMessageText("The server could not be reached. Please try again later.");
    alert.addButtonWithTitle("OK");
    alert.addButtonWithTitle("Details");
  }

  // Return takes the first button, the click the second.
  static constexpr std::pair<const char*, int> kAnswers[] = {{"key", AlertFirstButtonReturn},
                                                             {"click", AlertSecondButtonReturn}};

  Application app;
  Presenter presenter{app};
};

// A window that has just come up gets a sheet in the same pass, before GTK put the window on the
// screen (the notifier's feed window when its first load fails at once): the sheet is drawn on the
// server, a real Return ends it, and so does a click on its button.
TEST_F(ModalOnScreenTest, ASheetOnAWindowJustShownIsDrawnAndAnswersKeysAndClicks) {
  auto window = std::make_shared<Window>(Rect{100, 100, 500, 300});
  for (const auto& answerCase : kAnswers) {
    // Named copies: lambdas may not capture structured bindings under every compiler.
    const std::string input = answerCase.first;
    const int expected = answerCase.second;
    SCOPED_TRACE(input);
    window->makeKeyAndOrderFront();
    Alert alert;
    prepare(alert);
    int answered = 0;
    alert.beginSheetModal(*window, [&](int response) { answered = response; });
    const auto sheet = alert.window();
    expectDrawnOnScreen(*sheet, "gtk-sheet-on-screen-" + input + ".png");
    answer(input, *sheet);
    EXPECT_TRUE(app.runUntil([&] { return answered == expected; }, std::chrono::seconds(10)));
    EXPECT_EQ(presenter.mirrorFor(*sheet), nullptr);
    window->orderOut();
  }
}

// The same for an alert in its own modal session over a window.
TEST_F(ModalOnScreenTest, AModalAlertIsDrawnAndAnswersKeysAndClicks) {
  auto window = std::make_shared<Window>(Rect{100, 100, 500, 300});
  window->makeKeyAndOrderFront();
  for (const auto& answerCase : kAnswers) {
    // Named copies: lambdas may not capture structured bindings under every compiler.
    const std::string input = answerCase.first;
    const int expected = answerCase.second;
    SCOPED_TRACE(input);
    Alert alert;
    prepare(alert);
    bool drawn = false;
    int ticks = 0;
    // The person acts from inside the session, once the server shows the alert; an alert never
    // drawn ends the session after a while rather than hanging the test.
    auto person = RunLoop::main().addTimer(
        std::chrono::milliseconds(20), std::chrono::milliseconds(20), [&](Timer& self) {
          Window* shown = app.modalWindow();
          if (shown && drawnOnScreen(*shown)) {
            self.invalidate();
            drawn = true;
            EXPECT_TRUE(support::screenArea(presenter.mirrorFor(*shown)->gtkWindow())
                            .savePng(support::screensDir() / ("gtk-modal-on-screen-" + input + ".png")));
            answer(input, *shown);
          } else if (++ticks == 500) {
            self.invalidate();
            app.stopModal(0);
          }
        });
    EXPECT_EQ(alert.runModal(), expected);
    EXPECT_TRUE(drawn) << "the X server showed no texts or buttons where the alert was";
  }
}

// The labels of the shown alert that GTK shortened with an ellipsis, by their text.
std::vector<std::string> ellipsizedLabels(const WindowMirror& mirror, const View& content) {
  std::vector<std::string> cut;
  for (const auto& view : content.subviews()) {
    GtkWidget* widget = mirror.widgetFor(*view);
    if (widget && GTK_IS_LABEL(widget) && pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(widget))))
      cut.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
  }
  return cut;
}

// The shortest start of `text` that takes one line more within a label's insets at `width` than
// without them: the text whose last line a layout that forgot the insets leaves out.
std::string startNeedingTheInsets(const std::string& text, const Font& font, double width) {
  const double insets = metricsFor(ControlKind::Label).horizontalPadding;
  for (std::size_t length = 1; length <= text.size(); ++length) {
    const std::string start = text.substr(0, length);
    if (wrappedTextHeight(start, font, width - insets) > wrappedTextHeight(start, font, width)) return start;
  }
  return text;
}

// A long message naming a file, as a program tells which of its files a person should mend, is
// shown whole on the server: every line of it, a path too long for one line broken where it must,
// the window as tall as the text, and the title bar, which cannot wrap, names the program instead.
// Escape at the server answers it.
TEST_F(ModalOnScreenTest, ALongMessageIsShownWholeAndEscapeAnswersIt) {
  const std::string path =
      "/tmp/quillon-cA8Zq1/home/tester/.config/a-folder-name-far-too-long-for-one-line-of-the-alert/"
      "com.orvel.quillon2.plist";
  Alert probe;
  probe.setMessageText("x");
  const auto* field = probe.window()->contentView()->viewWithTag(1);
  ASSERT_NE(field, nullptr);
  const std::string lastLineAtTheInsets =
      startNeedingTheInsets("The settings file " + path + " could not be read.",
                            static_cast<const TextField*>(field)->font(), field->frame().width());
  const struct {
    const char* shot;
    std::string message, informative;
  } cases[] = {
      {"gtk-alert-last-line.png", lastLineAtTheInsets, ""},
      {"gtk-alert-long-message.png",
       "Orvel Quillon 2 has no news portal to read, so it has nothing to show. Set the portal's address as "
       "\u201cPortal URL\u201d in ~/.config/com.orvel.quillon2.plist.",
       ""},
      {"gtk-alert-long-path.png",
       "The settings file /tmp/quillon-cA8Zq1/home/tester/.config/com.orvel.quillon2.plist could not be "
       "read, so Orvel Quillon 2 goes on with its default settings. The damaged file is kept as "
       "/tmp/quillon-cA8Zq1/home/tester/.config/com.orvel.quillon2.plist.damaged-20261224-233653-2.",
       "/tmp/quillon-cA8Zq1/home/tester/.config/a-folder-name-far-too-long-for-one-line-of-the-alert/"
       "com.orvel.quillon2.plist"},
  };
  // As the program starts, and once the desktop changed its font resolution (XSETTINGS sets GTK's
  // gtk-xft-dpi so): texts are drawn at the resolution they were measured at, never cut.
  for (const int desktopDpi : {0, 120}) {
    SCOPED_TRACE(desktopDpi);
    if (desktopDpi) g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", desktopDpi * 1024, nullptr);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.shot);
      Alert alert;
      alert.setMessageText(c.message);
      alert.setInformativeText(c.informative);
      alert.addButtonWithTitle("OK");
      bool judged = false;
      int ticks = 0;
      auto person = RunLoop::main().addTimer(
          std::chrono::milliseconds(20), std::chrono::milliseconds(20), [&](Timer& self) {
            Window* shown = app.modalWindow();
            if (shown && drawnOnScreen(*shown)) {
              self.invalidate();
              judged = true;
              const WindowMirror& mirror = *presenter.mirrorFor(*shown);
              EXPECT_TRUE(
                  support::screenArea(mirror.gtkWindow())
                      .savePng(support::screensDir() / ((desktopDpi ? "dpi-" : "") + std::string(c.shot))));
              EXPECT_EQ(ellipsizedLabels(mirror, *shown->contentView()), std::vector<std::string>{});
              EXPECT_EQ(support::cutTexts(mirror, *shown->contentView()), std::vector<std::string>{});
              EXPECT_EQ(support::mismeasuredTexts(mirror, *shown->contentView()), std::vector<std::string>{});
              EXPECT_EQ(support::xClient({"xdotool", "getwindowname",
                                          std::to_string(support::xWindowOf(mirror.gtkWindow()))}),
                        app.applicationName() + "\n");
              support::pointAt(mirror, *shown->contentView());
              support::xdotool({"key", "Escape"});
            } else if (++ticks == 500) {
              self.invalidate();
              app.stopModal(0);
            }
          });
      EXPECT_EQ(alert.runModal(), AlertFirstButtonReturn);
      EXPECT_TRUE(judged) << "the X server showed no texts or buttons where the alert was";
    }
  }
}

}  // namespace
}  // namespace orvel::ui::gtk
