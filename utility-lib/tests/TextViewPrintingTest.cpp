// A text view printed across the page: the page layout panel first, then every word on paper
// inside the margins, judged by pdftotext.
#include <gtest/gtest.h>

#include <string>

#include <orvel/run_loop.h>
#include <orvel/ui/application.h>
#include <orvel/ui/page_layout.h>
#include <orvel/ui/testing.h>

#include "Borrin/FrameworkExtensions.h"
#include "PdfWords.h"
#include "TempFolder.h"

namespace borrin {
namespace {

using orvel::ui::PageLayout;
using orvel::ui::PrintInfo;
using orvel::ui::testing::Driver;
using orvel::ui::testing::WhenShown;

std::string manyWords() {
    std::string text;
    for (int i = 1; i <= 300; ++i) text += (i > 1 ? " " : "") + ("line" + std::to_string(i));
    return text;
}

class RunPrintModal : public ::testing::Test {
protected:
    RunPrintModal() : app(loop) { info = PrintInfo::shared(); }
    ~RunPrintModal() override { PrintInfo::shared() = info; }

    orvel::RunLoop loop;
    orvel::ui::Application app;
    PrintInfo info;  // the shared one as it was
    orvel::test::TempFolder folder{"borrin-print"};
};

// A view much wider than the page (and at half scale, a view twice the printable width) prints
// with every word inside the right margin, in order, and gets its frame back.
TEST_F(RunPrintModal, TheTextWrapsToThePagesWidthAtAnyScale) {
    for (const char* percent : {"100", "50"}) {
        const auto pdf = folder.path() / (std::string(percent) + ".pdf");
        PrintInfo::shared().setJobSavingPath(pdf);
        orvel::ui::TextView view({10, 20, 1400, 60});
        view.setString(manyWords());
        WhenShown answer([&](Driver& d) {
            d.deleteBackward(PageLayout::kScaleFieldTag, 3);
            d.type(PageLayout::kScaleFieldTag, percent);
            d.click("OK");
        });
        ASSERT_TRUE(XTextView::runPrintModal(view)) << answer.failure();
        EXPECT_EQ(view.frame(), (orvel::ui::Rect{10, 20, 1400, 60}));
        EXPECT_FALSE(PrintInfo::shared().isVerticallyCentered());

        const auto words = orvel::test::pdfWords(pdf);
        ASSERT_TRUE(words) << percent;
        const double rightMargin =
            PrintInfo::shared().paperSize().width - PrintInfo::shared().margins().right;
        double right = 0;
        for (const auto& word : *words) right = std::max(right, word.xMax);
        EXPECT_LE(right, rightMargin + 0.5) << percent;
        EXPECT_GT(right, rightMargin - 60) << percent << ": the text uses the page's width";
        EXPECT_EQ(orvel::test::pdfText(*words), manyWords()) << percent;
    }
}

TEST_F(RunPrintModal, CancelPrintsNothing) {
    const auto pdf = folder.path() / "cancelled.pdf";
    PrintInfo::shared().setJobSavingPath(pdf);
    orvel::ui::TextView view({0, 0, 300, 60});
    view.setString("never printed");
    WhenShown answer([](Driver& d) { d.click("Cancel"); });
    EXPECT_FALSE(XTextView::runPrintModal(view));
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_EQ(view.frame(), (orvel::ui::Rect{0, 0, 300, 60}));
}

}  // namespace
}  // namespace borrin
