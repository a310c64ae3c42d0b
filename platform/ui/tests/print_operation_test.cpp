/*
 * Checks printing from the page set-up to the finished output. A PrintInfo carries paper, margins,
 * scale and destination; a PrintOperation cuts a view into pages from it and sends them to a PDF
 * file, to a sink or to a printer queue. The PDF tests read the words back with their positions,
 * in points from the top left of the page, and compare them with the margins. The printer list and
 * the sink are shared by the whole process, so a test that replaces them has to put them back.
 */
#include "orvel/ui/print_operation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PdfWords.h"
#include "PrivateCupsd.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "orvel/ui/application.h"
#include "orvel/ui/page_layout.h"
#include "orvel/ui/panels.h"
#include "orvel/ui/scroll_view.h"
#include "orvel/ui/testing.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui {
namespace {

using testing::Driver;
using testing::WhenShown;

// Numbered words, so that a lost or repeated one shows.
std::string numberedWords(int count) {
  // A count of 3 gives "word1 word2 word3", with no space at either end, so the result can be
  // compared as a whole with text joined the same way.
  std::string text;
  for (int i = 1; i <= count; ++i) text += (i > 1 ? " " : "") + ("word" + std::to_string(i));
  return text;
}

class PrintOperationTest : public ::testing::Test {
 protected:
  PrintOperationTest() : app(loop) {}

  RunLoop loop;
  Application app;
  PrintInfo info;
  test::TempFolder folder{"orvel-ui-print"};
};

TEST(PrintInfo, ThePapersSizeComesFromItsName) {
  struct Case {
    const char* paper;
    double width, height;
  };
  // Sizes are in points, 72 to the inch: 210 mm / 25.4 x 72 = 595.28 and 8.5 in x 72 = 612. The
  // fallback cases expect the A4 numbers because A4 is the first paper offered.
  for (const Case& c : {Case{"iso_a4_210x297mm", 595.28, 841.89}, Case{"na_letter_8.5x11in", 612, 792},
                        Case{"iso_a3_297x420mm", 841.89, 1190.55},
                        // names whose size cannot be read fall back to the first paper offered
                        Case{"custom", 595.28, 841.89}, Case{"x_0x297mm", 595.28, 841.89},
                        Case{"x_210x297cm", 595.28, 841.89}, Case{"x_210x-297mm", 595.28, 841.89}}) {
    PrintInfo info;
    info.setPaper(c.paper);
    EXPECT_NEAR(info.paperSize().width, c.width, 0.01) << c.paper;
    EXPECT_NEAR(info.paperSize().height, c.height, 0.01) << c.paper;
  }
}

TEST_F(PrintOperationTest, PageLayoutTakesThePaperAndTheScale) {
  PageLayout panel;
  std::string shownScale;
  WhenShown answer([&](Driver& d) {
    shownScale = d.find<TextField>(PageLayout::kScaleFieldTag).stringValue();
    d.choose(PageLayout::kPaperPopUpTag, "US Letter");
    // Three deletions remove the "100" the field starts with.
    d.deleteBackward(PageLayout::kScaleFieldTag, 3);
    d.type(PageLayout::kScaleFieldTag, "75");
    d.click("OK");
  });
  ASSERT_EQ(panel.runModalWithPrintInfo(info), PanelOK) << answer.failure();
  EXPECT_EQ(shownScale, "100");
  EXPECT_EQ(info.paper(), "na_letter_8.5x11in");
  EXPECT_DOUBLE_EQ(info.scalingFactor(), 0.75);
}

TEST_F(PrintOperationTest, AScaleOutsideTheRangeKeepsThePanelOpenAndCancelChangesNothing) {
  PageLayout panel;
  std::vector<std::string> errors;
  WhenShown answer([&](Driver& d) {
    // 9 and 401 lie just outside the accepted 10 to 400, and the empty text has no number at all.
    // Each is refused with the panel still open, so the next one can be typed.
    for (const char* typed : {"", "9", "401"}) {
      d.deleteBackward(PageLayout::kScaleFieldTag, 4);
      d.type(PageLayout::kScaleFieldTag, typed);
      d.click("OK");
      errors.push_back(d.find<TextField>(PageLayout::kErrorLabelTag).stringValue());
    }
    // Changes the paper as well before cancelling, so that a choice written through too early
    // would show in the information afterwards.
    d.choose(PageLayout::kPaperPopUpTag, "A3");
    d.click("Cancel");
  });
  EXPECT_EQ(panel.runModalWithPrintInfo(info), PanelCancel);
  EXPECT_EQ(answer.failure(), "");
  EXPECT_EQ(errors, std::vector<std::string>(3, "Type a scale from 10 to 400 %."));
  EXPECT_EQ(info.paper(), paperSizes().front().name);
  EXPECT_DOUBLE_EQ(info.scalingFactor(), 1.0);
}

// A text view as wide as the printable part of A4 (451 points) and three pages high: every word
// lands on paper inside the margins, in order, each once, on the page its strip falls on.
TEST_F(PrintOperationTest, ATallViewPrintsOnPagesInsideTheMargins) {
  const Size paper = info.paperSize();
  const auto& margins = info.margins();
  // The height of 100 is only a start; sizeToFit replaces it with what the wrapped text needs at
  // this width.
  TextView view({0, 0, paper.width - margins.left - margins.right, 100});
  view.setString(numberedWords(900));
  view.sizeToFit();
  const double printableHeight = paper.height - margins.top - margins.bottom;
  // Guards the test itself: with less than two full pages of text there would be too few page
  // breaks to check.
  ASSERT_GT(view.frame().height(), 2 * printableHeight);
  const auto pdf = folder.path() / "tall.pdf";
  info.setJobSavingPath(pdf);
  PrintOperation operation(view, info);
  // A view 2.3 printable heights tall needs three pages, the last one partly filled.
  EXPECT_EQ(operation.pageCount(), static_cast<int>(std::ceil(view.frame().height() / printableHeight)));
  std::string error;
  ASSERT_TRUE(operation.run(&error)) << error;

  const auto words = test::pdfWords(pdf);
  ASSERT_TRUE(words);
  std::vector<std::string> shown;
  int lastPage = 0;
  for (const auto& word : *words) {
    // pdftotext reads what the clip hides too: a word whose middle is off the printable part is
    // hidden; one shown must lie there whole, neither cut at the right margin nor by a page break
    const double middle = (word.yMin + word.yMax) / 2;
    if (middle < margins.top || middle > paper.height - margins.bottom) continue;
    EXPECT_GE(word.xMin, margins.left - 0.5) << word.text;
    EXPECT_LE(word.xMax, paper.width - margins.right + 0.5) << word.text;
    EXPECT_GE(word.yMin, margins.top - 5) << word.text;  // the font's box rises above the line's
    EXPECT_LE(word.yMax, paper.height - margins.bottom + 1) << word.text;
    lastPage = std::max(lastPage, word.page);
    shown.push_back(word.text);
  }
  // Pages are numbered from 0 in the words read back, hence the 1 added. A blank page at the end
  // would make the two sides differ.
  EXPECT_EQ(lastPage + 1, operation.pageCount());
  std::string joined;
  for (const auto& word : shown) joined += (joined.empty() ? "" : " ") + word;
  // Comparing the joined text catches a lost word, a repeated one and a wrong order at once.
  EXPECT_EQ(joined, numberedWords(900));
}

// At half the scale a view twice the printable width fits; at full scale its words run past the
// right margin, which is what the judge sees of a cut line.
TEST_F(PrintOperationTest, TheScaleShrinksTheViewOntoThePage) {
  const double printableWidth = info.paperSize().width - info.margins().left - info.margins().right;
  TextView view({0, 0, 2 * printableWidth, 100});
  view.setString(numberedWords(60));
  view.sizeToFit();
  // The view is twice the printable width, so 0.5 makes it exactly as wide as the space between
  // the margins, and 1.0 lets it run over by a full width.
  for (const double scale : {0.5, 1.0}) {
    info.setScalingFactor(scale);
    const auto pdf = folder.path() / ("scale-" + std::to_string(scale) + ".pdf");
    std::string error;
    ASSERT_TRUE(writePdf(PrintOperation(view, info), pdf, &error)) << error;
    const auto words = test::pdfWords(pdf);
    ASSERT_TRUE(words);
    double right = 0;
    // The rightmost edge over the whole document decides, since lines of wrapped text end at
    // different places.
    for (const auto& word : *words) right = std::max(right, word.xMax);
    if (scale < 1)
      EXPECT_LE(right, info.paperSize().width - info.margins().right + 0.5);
    else
      EXPECT_GT(right, info.paperSize().width - info.margins().right + 10);
  }
}

TEST_F(PrintOperationTest, AShortViewStandsInTheMiddleOfThePageUnlessCentringIsOff) {
  TextView view({0, 0, 200, 40});
  view.setString("centred");
  // The view is 40 points high, so when centred its top lies 20 above this middle: on A4 about
  // 420.9 - 20 = 400.9. The word's box is looked for 2 points below the view's top, give or take
  // 3.
  const double middle = info.paperSize().height / 2;
  for (const bool centred : {true, false}) {
    info.setVerticallyCentered(centred);
    const auto pdf = folder.path() / (centred ? "centred.pdf" : "top.pdf");
    ASSERT_TRUE(writePdf(PrintOperation(view, info), pdf, nullptr));
    const auto words = test::pdfWords(pdf);
    // Exactly one word is required, because the position below is taken from the first.
    ASSERT_TRUE(words && words->size() == 1);
    if (centred)
      EXPECT_NEAR(words->front().yMin, middle - 20 + 2, 3);
    else
      EXPECT_NEAR(words->front().yMin, info.margins().top + 2, 3);
  }
}

TEST_F(PrintOperationTest, AFileThatCannotBeWrittenFailsWithTheReason) {
  TextView view({0, 0, 200, 40});
  info.setJobSavingPath(folder.path() / "no-such-folder" / "out.pdf");
  std::string error;
  EXPECT_FALSE(PrintOperation(view, info).run(&error));
  EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
}

// Without a saving path the print panel asks first: Cancel prints nothing; Print hands the pages,
// with the person's choices, to the sink a backend puts in place.
TEST_F(PrintOperationTest, ThePrintPanelComesFirstAndItsChoicesReachTheSink) {
  usePrinterList(std::vector<Printer>{{"office_laser", "Office laser"}});
  TextView view({0, 0, 200, 40});
  std::vector<int> copiesPrinted;
  // The sink stands in for a printer and notes the copies of each job, so the length of the list
  // is also the number of jobs that got through.
  setPrintSink([&](const PrintOperation& operation, std::string*) {
    copiesPrinted.push_back(operation.printInfo().copies());
    return true;
  });
  for (const bool print : {false, true}) {
    WhenShown answer([&](Driver& d) {
      d.deleteBackward(PrintPanel::kCopiesFieldTag, 3);
      d.type(PrintPanel::kCopiesFieldTag, "3");
      d.click(print ? "Print" : "Cancel");
    });
    // Starts with old text to show that run clears it. After Cancel the result is false but the
    // error is empty, which is how a caller tells a cancelled job from a failed one.
    std::string error = "left from before";
    EXPECT_EQ(PrintOperation(view, info).run(&error), print);
    EXPECT_EQ(error, "");
    EXPECT_EQ(answer.failure(), "");
  }
  // The sink refers to a local vector, so it must be taken out before the test returns.
  setPrintSink(nullptr);
  usePrinterList(std::nullopt);
  // A single entry means that the cancelled round never reached the sink.
  EXPECT_EQ(copiesPrinted, std::vector<int>{3});
}

TEST_F(PrintOperationTest, APrinterQueueTakesTheJob) {
  if (!test::PrivateCupsd::canRun()) GTEST_SKIP() << "cupsd starts only as root";
  test::PrivateCupsd cupsd;
  ASSERT_TRUE(cupsd.running()) << cupsd.log();
  ASSERT_TRUE(cupsd.addQueue("Office_Laser", "Office laser"));
  TextView view({0, 0, 200, 40});
  view.setString("to the queue");
  info.setPrinter(Printer{"Office_Laser", "Office laser"});
  PrintOperation operation(view, info);
  // With no saving path set, run would otherwise open the print panel and wait for an answer.
  operation.setShowsPrintPanel(false);
  std::string error;
  ASSERT_TRUE(operation.run(&error)) << error << cupsd.log();
  std::string jobs;
  // "-W all" lists completed jobs too, so the check does not depend on how quickly the queue
  // finishes this one. lpstat wants it ahead of "-o".
  ASSERT_EQ(test::runProgram(
                {"/usr/bin/lpstat", "-h", cupsd.socket().string(), "-W", "all", "-o", "Office_Laser"}, &jobs),
            0);
  // CUPS names a job after its queue, a dash and a number.
  EXPECT_NE(jobs.find("Office_Laser-"), std::string::npos) << jobs;
  info.setPrinter(Printer{"No_Such_Queue", "Nowhere"});
  PrintOperation nowhere(view, info);
  nowhere.setShowsPrintPanel(false);
  EXPECT_FALSE(nowhere.run(&error));
  EXPECT_NE(error, "");
}

}  // namespace
}  // namespace orvel::ui
