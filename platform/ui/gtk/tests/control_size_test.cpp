#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "PrivateLocale.h"
#include "gtk_test_support.h"
#include "orvel/ui/application.h"
#include "orvel/ui/box.h"
#include "orvel/ui/button.h"
#include "orvel/ui/combo_box.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/progress_indicator.h"
#include "orvel/ui/segmented_control.h"
#include "orvel/ui/tab_view.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui::gtk {
namespace {

std::string kindName(ControlKind kind) {
  static const char* const names[] = {"label",        "text field",    "push button", "check box",
                                      "radio button", "pop-up button", "combo box",   "segment",
                                      "tab label",    "box title"};
  return names[static_cast<int>(kind)];
}

// Headless frames equal GTK's: the built-in table is what Debian 12's GTK measures in our style.
TEST(GtkControlSizes, ThePaddingTableIsWhatGtkMeasures) {
  for (int k = 0; k <= static_cast<int>(ControlKind::BoxTitle); ++k) {
    const auto kind = static_cast<ControlKind>(k);
    const auto measured = measureControlMetrics(kind, ControlSize::Regular);
    if (!measured) continue;
    EXPECT_EQ(*measured, builtInMetricsFor(kind, ControlSize::Regular))
        << kindName(kind) << ": GTK pads " << measured->horizontalPadding << " and is " << measured->height
        << " high";
  }
}

// Small and mini controls as well, to the whole pixel (the table scales the regular rows by 0.8
// and 0.7); not box titles, whose font is the box's own, whatever the size.
TEST(GtkControlSizes, SmallAndMiniControlsAreWithinAPixelOfTheTable) {
  for (const auto size : {ControlSize::Small, ControlSize::Mini})
    for (int k = 0; k <= static_cast<int>(ControlKind::BoxTitle); ++k) {
      const auto kind = static_cast<ControlKind>(k);
      const auto measured = measureControlMetrics(kind, size);
      if (!measured || kind == ControlKind::BoxTitle) continue;
      const ControlMetrics table = builtInMetricsFor(kind, size);
      EXPECT_LT(std::abs(measured->horizontalPadding - table.horizontalPadding), 1)
          << kindName(kind) << " size " << static_cast<int>(size);
      EXPECT_LT(std::abs(measured->height - table.height), 1)
          << kindName(kind) << " size " << static_cast<int>(size);
    }
}

struct SizedControl {
  const char* what;
  std::function<std::shared_ptr<Control>(const std::string& text)> make;
  bool widthFollowsText;  // an entry's width is the frame's, whatever its text
};

// A control sized to fit its text in the model is exactly as big as GTK shows it, in English
// and in languages with longer or wider texts; a label's text is as wide as the model measures.
TEST(GtkControlSizes, ControlsSizedToFitAreAsBigAsGtksOwn) {
  Application app(RunLoop::main());
  const SizedControl controls[] = {
      {"label", [](const std::string& t) { return TextField::label({}, t); }, true},
      {"text field", [](const std::string& t) { return std::make_shared<TextField>(Rect{}, t); }, false},
      {"push button", [](const std::string& t) { return std::make_shared<Button>(Rect{}, t); }, true},
      {"check box",
       [](const std::string& t) {
         auto check = std::make_shared<Button>(Rect{}, t);
         check->setButtonType(ButtonType::CheckBox);
         return check;
       },
       true},
      {"pull-down",
       [](const std::string& t) {
         auto pullDown = std::make_shared<PopUpButton>();
         pullDown->setPullsDown(true);
         pullDown->addItemWithTitle(t);
         return pullDown;
       },
       true},
      {"segmented control",
       [](const std::string& t) {
         auto segments = std::make_shared<SegmentedControl>();
         segments->setSegmentCount(1);
         segments->setLabel(t, 0);
         return segments;
       },
       true},
  };
  for (const std::string text : {"Next", "Obtain an IP address automatically", "Verbindungsprofil auswählen",
                                 "Größe übernehmen", "次へ", "接続設定を選択してください"})
    for (const auto& c : controls)
      for (const auto size : {ControlSize::Regular, ControlSize::Small, ControlSize::Mini}) {
        SCOPED_TRACE(std::string(c.what) + " \"" + text + "\" size " +
                     std::to_string(static_cast<int>(size)));
        auto window = std::make_shared<Window>(Rect{0, 0, 400, 60});
        auto control = c.make(text);
        control->setControlSize(size);
        control->sizeToFit();
        control->setFrameOrigin({10, 10});
        window->contentView()->addSubview(control);
        WindowMirror mirror(*window);
        GtkWidget* widget = mirror.widgetFor(*control);
        ASSERT_NE(widget, nullptr);
        // A segmented control's one segment is its button, asked for the segment's width.
        if (GTK_IS_BOX(widget)) widget = support::childrenOf(widget).front();
        const auto [width, height] = support::ownSize(widget, support::SizeWanted::Natural);
        EXPECT_EQ(height, control->frame().height());
        if (c.widthFollowsText)
          EXPECT_EQ(width, control->frame().width());
        else
          EXPECT_LE(width, control->frame().width());
        if (GTK_IS_LABEL(widget)) {
          int textWidth = 0;
          pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(widget)), &textWidth, nullptr);
          EXPECT_EQ(textWidth, measureText(text, control->font()).width);
        }
      }
}

// GTK's own minimum widths (150 px for an entry or a progress bar, a tab or title's whole text)
// would push controls in narrow frames over their neighbours; they keep the model's frames.
TEST(GtkControlSizes, NarrowFramesAreKept) {
  Application app(RunLoop::main());
  auto window = std::make_shared<Window>(Rect{0, 0, 400, 100});
  auto& content = *window->contentView();
  content.addSubview(std::make_shared<TextField>(Rect{4, 4, 40, 22}, "A long text in a short field"));
  auto combo = std::make_shared<ComboBox>(Rect{50, 4, 50, 26});
  combo->addItemWithObjectValue(PropertyValue("A long value in a short combo box"));
  content.addSubview(combo);
  auto popUp = std::make_shared<PopUpButton>(Rect{104, 4, 60, 26});
  popUp->addItemsWithTitles({"A long item in a short pop-up"});
  popUp->selectItemAt(0);
  content.addSubview(popUp);
  content.addSubview(std::make_shared<ProgressIndicator>(Rect{170, 8, 40, 16}));
  auto tabs = std::make_shared<TabView>(Rect{214, 4, 80, 60});
  tabs->addTabViewItem(std::make_shared<TabViewItem>("one", "A long tab label"));
  tabs->addTabViewItem(std::make_shared<TabViewItem>("two", "Another long tab label"));
  content.addSubview(tabs);
  auto box = std::make_shared<Box>(Rect{300, 4, 50, 60});
  box->setTitle("A long title of a small box");
  content.addSubview(box);
  auto wrapping =
      TextField::label({354, 4, 40, 34}, "A long text that wraps into more lines than its frame holds");
  wrapping->setWraps(true);
  content.addSubview(wrapping);
  WindowMirror mirror(*window);
  mirror.show();
  support::waitUntilShown(mirror);
  const Image shot = mirror.snapshot();
  ASSERT_TRUE(shot.savePng(support::screensDir() / "gtk-narrow-frames.png"));
  EXPECT_EQ(shot.size(), window->contentRect().size);  // long texts widen no window either
  EXPECT_EQ(support::misplacedWidgets(mirror, content), std::vector<std::string>{});
  EXPECT_EQ(support::oversizedMinimums(mirror, content), std::vector<std::string>{});
  // The judge of cut texts names what GTK shows shortened: the field scrolls; the pop-up's item, the
  // tabs, the box's title and the wrapping label's last line are cut.
  const auto cut = support::cutTexts(mirror, content);
  ASSERT_EQ(cut.size(), 5u);
  EXPECT_TRUE(cut[0].starts_with("PopUpButton tag 0: GTK wants ")) << cut[0];
  EXPECT_TRUE(cut[1].starts_with("TabView tag 0: tab 0 GTK wants ")) << cut[1];
  EXPECT_TRUE(cut[2].starts_with("TabView tag 0: tab 1 GTK wants ")) << cut[2];
  EXPECT_TRUE(cut[3].starts_with("Box tag 0: GTK wants ")) << cut[3];
  EXPECT_TRUE(cut[4].starts_with("TextField tag 0: GTK wants 40 x ")) << cut[4];
}

// The sweep's judges see what GTK shows otherwise than the model: texts laid out in another font
// than the model measures them in, and frames lower than GTK's least height for the control.
TEST(GtkControlSizes, TheJudgesNameTextsGtkShowsOtherwise) {
  Application app(RunLoop::main());
  auto window = std::make_shared<Window>(Rect{0, 0, 300, 60});
  auto label = TextField::label({10, 10, 100, 17}, "Network name:");
  auto button = std::make_shared<Button>(Rect{120, 10, 100, 32}, "Next");
  auto check = std::make_shared<Button>(Rect{230, 10, 60, 18}, "Keep");
  check->setButtonType(ButtonType::CheckBox);
  for (const auto& control : std::initializer_list<std::shared_ptr<Control>>{label, button, check})
    window->contentView()->addSubview(control);
  WindowMirror mirror(*window);
  mirror.show();
  support::waitUntilShown(mirror);
  EXPECT_EQ(support::mismeasuredTexts(mirror, *window->contentView()), std::vector<std::string>{});
  EXPECT_EQ(support::oversizedMinimums(mirror, *window->contentView()), std::vector<std::string>{});

  // GTK keeps the font the widget was made with.
  label->setFont({"Sans 14"});
  check->setFont({"Sans 14"});
  const auto mismeasured = support::mismeasuredTexts(mirror, *window->contentView());
  ASSERT_EQ(mismeasured.size(), 2u);
  EXPECT_TRUE(mismeasured[0].starts_with("TextField tag 0: \"Network name:\" GTK 100 wide, model "))
      << mismeasured[0];
  EXPECT_TRUE(mismeasured[1].starts_with("Button tag 0: \"Keep\" GTK ")) << mismeasured[1];

  label->setFrameSize({100, 10});
  check->setFrameSize({60, 10});
  mirror.refresh();
  const auto oversized = support::oversizedMinimums(mirror, *window->contentView());
  ASSERT_EQ(oversized.size(), 2u);
  EXPECT_TRUE(oversized[0].starts_with("TextField tag 0: GTK needs at least ") &&
              oversized[0].ends_with(" x 17, frame 100 x 10"))
      << oversized[0];
  EXPECT_TRUE(oversized[1].starts_with("Button tag 0: GTK needs at least ")) << oversized[1];
}

// Under a locale that writes a decimal comma (German) a control's own font keeps its size: GTK's
// style sheets read numbers with a point only.
TEST(GtkControlSizes, AControlsFontKeepsItsSizeUnderADecimalComma) {
  const orvel::test::PrivateLocale german("de_DE");
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  setenv("LOCPATH", german.folder().c_str(), 1);
  ASSERT_NE(std::setlocale(LC_NUMERIC, german.name().c_str()), nullptr);
  Application app(RunLoop::main());
  auto window = std::make_shared<Window>(Rect{0, 0, 300, 60});
  auto caption = TextField::label({10, 10, 200, 24}, "Wireless settings");
  caption->setFont({"Sans Bold 14.5"});
  window->contentView()->addSubview(caption);
  WindowMirror mirror(*window);
  mirror.show();
  support::waitUntilShown(mirror);
  EXPECT_EQ(support::mismeasuredTexts(mirror, *window->contentView()), std::vector<std::string>{});
  std::setlocale(LC_NUMERIC, previous.c_str());
  unsetenv("LOCPATH");
}

}  // namespace
}  // namespace orvel::ui::gtk
