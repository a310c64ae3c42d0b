// Page 520 and the print panel it runs on the screen through the GTK backend, judged and kept as
// screenshots in build/screens.
#include <gtest/gtest.h>

#include "../ApplicationHarness.h"
#include "ScreenJudge.h"
#include "SelectPrinterViewController.h"
#include "orvel/ui/gtk/backend.h"
#include "orvel/ui/panels.h"
#include "orvel/ui/print_panel.h"

using namespace lumetra;
using namespace lumetra::test;

namespace {

class PrinterPageOnScreen : public ApplicationHarness {
protected:
    PrinterPageOnScreen() {
        orvel::ui::gtk::joinRunLoop();
        // State changes are drawn at once, not faded in, so a screenshot shows the state it was taken in.
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
        orvel::ui::usePrinterList(std::vector<orvel::ui::Printer>{{"office_laser", "Office laser, 2nd floor"},
                                                                  {"photo", "Photo printer"}});
    }
    ~PrinterPageOnScreen() override { orvel::ui::usePrinterList(std::nullopt); }
};

TEST_F(PrinterPageOnScreen, ThePageAndItsPrintPanel) {
    ASSERT_TRUE(HalvaryXML(session.applicationFolder.path()).save("office_laser"));
    launch();
    ASSERT_TRUE(waitForPage(100));
    delegate->windowController()->forward(SelectPrinterViewController::kIdentifier);
    ASSERT_EQ(currentPage(), SelectPrinterViewController::kIdentifier);
    auto& window = *delegate->windowController()->window();
    orvel::ui::gtk::WindowMirror mirror(window);
    mirror.show();
    judge(mirror, window, "lumetra-page520.png");

    orvel::ui::testing::WhenShown answer([](orvel::ui::testing::Driver& d) {
        orvel::ui::gtk::WindowMirror panel(d.window());
        panel.show();
        judge(panel, d.window(), "lumetra-print-panel.png");
        d.click("Cancel");
    });
    driver->click(1005);
    EXPECT_EQ(answer.failure(), "");
}

}  // namespace
