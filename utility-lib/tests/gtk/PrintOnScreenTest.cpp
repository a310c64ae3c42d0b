// runPrintModal under the GTK backend: the page layout panel is a modal dialog a person answers at
// the X server, and the text comes out on paper wrapped to the page, judged by pdftotext.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <orvel/ui/application.h>
#include <orvel/ui/gtk/presenter.h>
#include <orvel/ui/page_layout.h>
#include <orvel/ui/testing.h>

#include "Borrin/FrameworkExtensions.h"
#include "PdfWords.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "gtk_test_support.h"

namespace borrin {
namespace {

namespace support = orvel::ui::gtk::support;

TEST(PrintOnScreen, APersonConfirmsThePageLayoutAndTheTextWrapsOnPaper) {
    orvel::ui::Application app(orvel::RunLoop::main());
    orvel::ui::gtk::joinRunLoop();
    orvel::test::TempFolder folder("borrin-print-screen");
    const auto pdf = folder.path() / "printed.pdf";
    const orvel::ui::PrintInfo before = orvel::ui::PrintInfo::shared();
    orvel::ui::PrintInfo::shared().setJobSavingPath(pdf);
    std::string text;
    for (int i = 1; i <= 200; ++i) text += "Lumetra" + std::to_string(i) + " ";
    {
        orvel::ui::gtk::Presenter presenter(app);
        auto window = std::make_shared<orvel::ui::Window>(orvel::ui::Rect{100, 150, 900, 200});
        auto view = std::make_shared<orvel::ui::TextView>(orvel::ui::Rect{0, 0, 900, 200});
        view->setString(text);
        window->contentView()->addSubview(view);
        window->makeKeyAndOrderFront();
        support::waitUntilShown(*presenter.mirrorFor(*window));

        bool answered = false;
        int ticks = 0;
        // The person clicks OK once the server shows the panel; a panel never shown ends the
        // session after a while rather than hanging the test.
        auto person = orvel::RunLoop::main().addTimer(
            std::chrono::milliseconds(50), std::chrono::milliseconds(50), [&](orvel::Timer& self) {
                orvel::ui::Window* shown = app.modalWindow();
                const orvel::ui::gtk::WindowMirror* mirror = shown ? presenter.mirrorFor(*shown) : nullptr;
                if (mirror && gtk_widget_get_mapped(mirror->gtkWindow())) {
                    self.invalidate();
                    answered = true;
                    EXPECT_TRUE(support::screenArea(mirror->gtkWindow())
                                    .savePng(support::screensDir() / "borrin-page-layout.png"));
                    support::pointAt(*mirror, orvel::ui::testing::Driver(*shown).find("OK"));
                    support::xdotool({"click", "1"});
                } else if (++ticks == 200) {
                    self.invalidate();
                    app.stopModal(0);
                }
            });
        EXPECT_TRUE(XTextView::runPrintModal(*view));
        EXPECT_TRUE(answered);
    }
    orvel::ui::PrintInfo::shared() = before;

    const auto words = orvel::test::pdfWords(pdf);
    ASSERT_TRUE(words);
    EXPECT_EQ(orvel::test::pdfText(*words) + " ", text);
    const double rightMargin = before.paperSize().width - before.margins().right;
    for (const auto& word : *words) EXPECT_LE(word.xMax, rightMargin + 0.5) << word.text;
    // The first page as a person sees it, beside the other screenshots.
    EXPECT_EQ(orvel::test::runProgram({"pdftoppm", "-png", "-r", "60", "-singlefile", pdf.string(),
                                       (support::screensDir() / "borrin-printed-page").string()}),
              0);
}

}  // namespace
}  // namespace borrin
