// The table controller's window on an X server (the test's own Xvfb) through the toolkit's GTK
// backend: a person's clicks and keys at the server reach the rows, and sheets show over it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include <orvel/ui/alert.h>
#include <orvel/ui/gtk/presenter.h>
#include <orvel/ui/progress_indicator.h>
#include <orvel/ui/testing.h>
#include <orvel/ui/text_field.h>

#include "TableWindow.h"
#include "gtk_test_support.h"

namespace borrin {
namespace {

namespace support = orvel::ui::gtk::support;
using test::Row;
using test::TableWindow;

// How many of the table's rows show a check box's blue at the X server, in the check box column
// (the sheets cover the middle of the window, not its left edge below them).
int DrawnRows(const orvel::ui::gtk::WindowMirror& mirror, const orvel::ui::TableView& table) {
    const orvel::ui::Image shot = support::screenArea(mirror.gtkWindow());
    const orvel::ui::Rect inWindow = table.convertRectToView(table.bounds(), nullptr);
    const int left = static_cast<int>(inWindow.x());
    // The shot is the window's, menu bar included; the table's rows run down from its top.
    const int tableTop = shot.height() - static_cast<int>(inWindow.maxY());
    int drawn = 0;
    for (std::size_t row = 0; row < table.numberOfRows(); ++row) {
        const orvel::ui::Rect rect = table.rectOfRow(row);
        const int y = tableTop + static_cast<int>(rect.midY());
        if (y >= shot.height()) break;
        bool blue = false;
        for (int x = left; x < left + 40 && x < shot.width(); ++x) {
            const std::uint32_t rgb = support::rgb(shot.pixel(x, y));
            blue = blue || ((rgb & 0xff) > 0xa0 && ((rgb >> 16) & 0xff) < 0x60);
        }
        drawn += blue ? 1 : 0;
    }
    return drawn;
}

class TableOnScreen : public ::testing::Test {
protected:
    TableOnScreen() { orvel::ui::gtk::joinRunLoop(); }
    ~TableOnScreen() override { orvel::RunLoop::main().setOutsidePollSource(nullptr); }

    // Turns the loop until the X server shows a sheet over the window: its picture there differs from
    // `before` and has settled (two looks alike), so the sheet's texts and controls are drawn.
    bool waitForSheetOver(const orvel::ui::gtk::WindowMirror& mirror, const orvel::ui::Image& before) {
        const orvel::ui::View& content = *w.window->contentView();
        std::optional<orvel::ui::Image> last;
        return w.app.runUntil(
            [&] {
                orvel::ui::Image shot = support::screenArea(mirror.gtkWindow());
                const bool settled = last && support::differingPixels(*last, shot, content) == 0;
                const bool covered = support::differingPixels(before, shot, content) > 1000;
                last = std::move(shot);
                return settled && covered;
            },
            std::chrono::seconds(10));
    }

    // Clicks, at the X server, the middle of one cell of the table.
    static void clickCell(const orvel::ui::gtk::WindowMirror& mirror, const orvel::ui::TableView& table,
                          std::size_t column, std::size_t row) {
        const auto [x, y] = support::screenPoint(mirror, table);
        const orvel::ui::Rect cell = table.frameOfCellAt(column, row);
        const orvel::ui::Rect whole = table.bounds();
        // The table is flipped, as X is: both offsets go the same way.
        const int cellX = std::stoi(x) + static_cast<int>(cell.midX() - whole.midX());
        const int cellY = std::stoi(y) + static_cast<int>(cell.midY() - whole.midY());
        support::xdotool({"mousemove", std::to_string(cellX), std::to_string(cellY), "click", "1"});
    }

    TableWindow w{nullptr, nullptr, &orvel::RunLoop::main()};
    orvel::ui::gtk::Presenter presenter{w.app};
};

TEST_F(TableOnScreen, APersonTicksAndTypesIntoRowsAndSheetsShowOverTheTable) {
    const TableRows rows{orvel::Value(Row("Orvel Network Adapter", true)),
                         orvel::Value(Row("Camera Daemon", false)),
                         orvel::Value(Row("Quillon Notifier", true))};
    w.controller->setDatasourceArray(&rows);
    w.delegate.makeInitialRowForIndex = [](TableController&, std::int32_t) { return Row("", true); };
    w.window->setDocumentEdited(false);
    w.window->setFrameOrigin({120, 200});
    w.window->makeKeyAndOrderFront();
    orvel::ui::gtk::WindowMirror* mirror = presenter.mirrorFor(*w.window);
    ASSERT_NE(mirror, nullptr);
    support::waitUntilShown(*mirror);

    clickCell(*mirror, *w.table, 0, 1);  // the check box of the second row
    ASSERT_TRUE(w.app.runUntil([&] { return w.window->isDocumentEdited(); }, std::chrono::seconds(10)));
    EXPECT_EQ(*w.controller->datasourceArray()[1].find("Enabled"), orvel::Value(true));
    EXPECT_EQ(w.table->selectedRow(), 1);

    orvel::ui::testing::Driver d(*w.window);
    d.chooseMenuItem("Edit/Add");  // a new row after the selected one, its name in editing
    ASSERT_TRUE(w.table->cellEdit());
    support::xdotool({"type", "Help Files"});
    support::xdotool({"key", "Return"});
    ASSERT_TRUE(w.app.runUntil([&] { return !w.table->cellEdit(); }, std::chrono::seconds(10)));
    EXPECT_EQ(w.names(), (std::vector<std::string>{"Orvel Network Adapter", "Camera Daemon", "Help Files",
                                                   "Quillon Notifier"}));
    EXPECT_TRUE(support::cutTexts(*mirror, *w.window->contentView()).empty());

    // Enough rows that the table shows some below the sheets too.
    TableRows more;
    for (const char* name : {"Imaging Library", "Transfer Plug-in", "Storage Server", "Wizard", "Uninstaller",
                             "Installer Tools", "Help Viewer"})
        more.push_back(orvel::Value(Row(name, true)));
    w.controller->addDatasourceArray(&more);
    ASSERT_TRUE(w.app.runUntil([&] { return DrawnRows(*mirror, *w.table) >= 10; }, std::chrono::seconds(10)));

    orvel::ui::Alert alert;
    alert.setMessageText("Remove the 3 chosen modules?");
    alert.addButtonWithTitle("Remove");
    alert.addButtonWithTitle("Cancel");
    int answered = 0;
    const orvel::ui::Image plain = support::screenArea(mirror->gtkWindow());
    alert.beginSheetModal(*w.window, [&answered](int response) { answered = response; });
    const orvel::ui::gtk::WindowMirror* sheet = presenter.mirrorFor(*alert.window());
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitForSheetOver(*mirror, plain));
    EXPECT_TRUE(support::screenArea(mirror->gtkWindow())
                    .savePng(support::screensDir() / "borrin-table-alert-sheet.png"));
    EXPECT_GE(DrawnRows(*mirror, *w.table), 3) << "rows below the sheet";

    support::pointAt(*sheet, *alert.window()->contentView());
    support::xdotool({"key", "Return"});
    ASSERT_TRUE(w.app.runUntil([&] { return answered != 0; }, std::chrono::seconds(10)));
    EXPECT_EQ(answered, orvel::ui::AlertFirstButtonReturn);

    ASSERT_TRUE(w.app.runUntil([&] { return presenter.mirrorFor(*alert.window()) == nullptr; },
                               std::chrono::seconds(10)));
    // The removal's progress, as a sheet over the table.
    auto panel = std::make_shared<orvel::ui::Window>(orvel::ui::Rect{0, 0, 320, 90});
    panel->contentView()->addSubview(
        orvel::ui::TextField::label({20, 55, 280, 17}, "Removing Camera Daemon…"));
    auto bar = std::make_shared<orvel::ui::ProgressIndicator>(orvel::ui::Rect{20, 25, 280, 16});
    bar->setDoubleValue(40);
    panel->contentView()->addSubview(bar);
    w.app.beginSheet(panel, *w.window, [](int) {});
    ASSERT_NE(presenter.mirrorFor(*panel), nullptr);
    ASSERT_TRUE(waitForSheetOver(*mirror, plain));
    EXPECT_TRUE(support::screenArea(mirror->gtkWindow())
                    .savePng(support::screensDir() / "borrin-table-progress.png"));
    EXPECT_GE(DrawnRows(*mirror, *w.table), 5) << "rows below and beside the sheet";
    w.app.endSheet(*panel, 0);
}

}  // namespace
}  // namespace borrin
