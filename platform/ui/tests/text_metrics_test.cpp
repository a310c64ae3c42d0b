#include "orvel/ui/text_metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TempFolder.h"
#include "orvel/ui/button.h"
#include "orvel/ui/image.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui {
namespace {

// The width pango-view renders the text in, without margins: the judge of our measurements.
int pangoViewWidth(const std::string& text, const std::string& font, const std::filesystem::path& out,
                   int dpi = 96) {
  if (orvel::test::runProgram({"pango-view", "-q", "--margin=0", "--font=" + font, "--output=" + out.string(),
                               "--dpi=" + std::to_string(dpi), "--text=" + text}) != 0)
    return -1;
  const auto picture = Image::fromPngFile(out);
  return picture ? picture->width() : -1;
}

TEST(TextMetrics, SizeToFitMeasuresAsPangoViewRendersInEnglishGermanAndJapanese) {
  orvel::test::TempFolder scratch("orvel-ui");
  const std::vector<std::string> texts = {
      "Profile name",
      "Next",
      "Obtain an IP address automatically",  // English
      "Weiter",
      "Verbindungsprofil auswählen",
      "Größe übernehmen",  // German
      "次へ",
      "接続設定を選択してください",
      "パスワードを入力",  // Japanese
  };
  int index = 0;
  for (const auto& text : texts) {
    const int judged = pangoViewWidth(text, "Sans 10", scratch.path() / (std::to_string(index++) + ".png"));
    ASSERT_GT(judged, 0) << "pango-view failed for " << text;
    const Font font{"Sans 10"};
    EXPECT_EQ(measureText(text, font).width, judged) << text;

    auto label = TextField::label({10, 10, 5, 5}, text);
    label->sizeToFit();
    EXPECT_EQ(label->frame().width(), judged + metricsFor(ControlKind::Label).horizontalPadding) << text;
    EXPECT_EQ(label->frame().origin, (Point{10, 10}));

    Button push({0, 0, 1, 1}, text);
    push.sizeToFit();
    EXPECT_EQ(push.frame().width(), judged + metricsFor(ControlKind::PushButton).horizontalPadding) << text;
    EXPECT_EQ(push.frame().height(), metricsFor(ControlKind::PushButton).height);

    Button check({0, 0, 1, 1}, text, ButtonType::CheckBox);
    check.sizeToFit();
    EXPECT_EQ(check.frame().width(), judged + metricsFor(ControlKind::CheckBox).horizontalPadding) << text;

    PopUpButton popUp({0, 0, 1, 1});
    popUp.addItemsWithTitles({"x", text});
    popUp.selectItemAt(1);  // fits the chosen item
    popUp.sizeToFit();
    EXPECT_EQ(popUp.frame().width(), judged + metricsFor(ControlKind::PopUpButton).horizontalPadding) << text;
  }
}

// On a screen that shows a point as 1.5 pixels, texts are measured as it draws them: a font in
// points at 144 dpi, where hinting rounds each glyph at that size (not 1.5 times the width at 96
// dpi), and a font in pixels at 1.5 times its pixels.
TEST(TextMetrics, AtAScreensScaleTextsAreMeasuredAsThatScreenDrawsThem) {
  orvel::test::TempFolder scratch("orvel-ui");
  struct Unscaled {
    ~Unscaled() { setMeasuringScale(1); }
  } unscaled;
  const struct {
    const char* font;
    const char* drawnFont;
    int drawnDpi;
  } fonts[] = {{"Sans 10", "Sans 10", 144}, {"Sans 11px", "Sans 16.5px", 96}};
  for (const auto& f : fonts)
    for (const std::string text : {"The adapter's hardware is checked and its settings are read.",
                                   "Nach dem Start eines Orvel-Programms", "30 Minuten sp\u00e4ter"}) {
      SCOPED_TRACE(std::string(f.font) + ": " + text);
      const int drawn = pangoViewWidth(text, f.drawnFont, scratch.path() / "text.png", f.drawnDpi);
      ASSERT_GT(drawn, 0) << "pango-view did not draw";
      setMeasuringScale(1.5);
      EXPECT_EQ(std::lround(measureText(text, Font{f.font}).width * 1.5), drawn);
      // Shortened where the screen would cut it, and whole where it fits.
      EXPECT_EQ(shownLine(text, Font{f.font}, (drawn + 1) / 1.5, LineBreakMode::TruncatingTail), text);
      EXPECT_NE(shownLine(text, Font{f.font}, (drawn - 8) / 1.5, LineBreakMode::TruncatingTail), text);
      setMeasuringScale(1);
      EXPECT_EQ(measureText(text, Font{f.font}).width,
                pangoViewWidth(text, f.font, scratch.path() / "text.png"));
    }
}

TEST(TextMetrics, AWrappingLabelKeepsItsWidthAndTakesTheHeightOfItsLines) {
  const std::string text = "Connect the camera to this computer with its USB cable and switch it on.";
  auto label = TextField::label({0, 0, 120, 17}, text);
  label->setWraps(true);
  label->sizeToFit();
  EXPECT_EQ(label->frame().width(), 120);
  const double oneLine = measureText("X", Font{}).height;
  EXPECT_GE(label->frame().height(), 3 * oneLine);
  EXPECT_EQ(label->frame().height(),
            wrappedTextHeight(text, Font{}, 120 - metricsFor(ControlKind::Label).horizontalPadding));
  // Wider, fewer lines.
  label->setFrameSize({600, 17});
  label->sizeToFit();
  EXPECT_EQ(label->frame().height(), oneLine);
}

// One line in a box too narrow: each truncating mode puts "…" where it leaves text out; clipping and
// text that fits are shown whole.
TEST(TextMetrics, ShownLineShortensWithAnEllipsisWhereTheModeSays) {
  const Font font;
  const std::string text = "Camera firmware update available today";
  const double narrow = measureText(text, font).width / 2;
  const std::string ellipsis = "\u2026";
  struct Case {
    LineBreakMode mode;
    double width;
    std::string front, back;  // what the shown line starts and ends with
  };
  const std::vector<Case> cases = {
      {LineBreakMode::TruncatingTail, narrow, "Camera", ellipsis},
      {LineBreakMode::TruncatingHead, narrow, ellipsis, "today"},
      {LineBreakMode::TruncatingMiddle, narrow, "Camera", "today"},
      {LineBreakMode::Clipping, narrow, text, text},
      {LineBreakMode::TruncatingTail, narrow * 3, text, text},
  };
  for (const auto& c : cases) {
    const std::string shown = shownLine(text, font, c.width, c.mode);
    SCOPED_TRACE(shown);
    EXPECT_EQ(shown.rfind(c.front, 0), 0u);
    ASSERT_GE(shown.size(), c.back.size());
    EXPECT_EQ(shown.substr(shown.size() - c.back.size()), c.back);
    EXPECT_EQ(shown.find(ellipsis) != std::string::npos, c.front != text);
    if (c.mode != LineBreakMode::Clipping) {
      EXPECT_LE(measureText(shown, font).width, c.width);
    }
  }
}

}  // namespace
}  // namespace orvel::ui
