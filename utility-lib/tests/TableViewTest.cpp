/*
 * Checks the helpers that read or change a table's selection, find the row under the pointer,
 * choose the drag mask and register the table class by name. Most tests take a table from
 * TableWindow and fill it through WithRows, which also clears the selection so each starts from
 * none. The class test changes the process-wide system version and puts it back.
 */
#include "Borrin/TableView.h"

#include <gtest/gtest.h>

#include <orvel/ui/class_registry.h>
#include <orvel/ui/system_version.h>
#include <orvel/ui/testing.h>

#include "TableWindow.h"

namespace borrin {
namespace {

using test::Row;
using test::TableWindow;

// Rows are named row0, row1 and so on, all unchecked. Returns the window it was given.
TableWindow& WithRows(TableWindow& w, std::size_t count) {
    TableRows rows;
    for (std::size_t i = 0; i < count; ++i)
        rows.push_back(orvel::Value(Row("row" + std::to_string(i), false)));
    w.controller->setDatasourceArray(&rows);
    w.table->selectRowIndexes({}, false);
    return w;
}

TEST(XTableViewSelection, TopAndBottomRowsOfTheSelection) {
    TableWindow w;
    WithRows(w, 4);
    const struct {
        std::set<std::size_t> selected;
        std::int32_t top, bottom;
    } cases[] = {{{}, -1, -1}, {{0}, 0, 0}, {{1, 3}, 1, 3}, {{2}, 2, 2}};
    // Without a selection both ends are -1. A gap does not matter: {1, 3} gives 1 and 3.
    for (const auto& c : cases) {
        w.table->selectRowIndexes(c.selected, false);
        EXPECT_EQ(XTableViewSelection::topSelectedRow(*w.table), c.top);
        EXPECT_EQ(XTableViewSelection::bottomSelectedRow(*w.table), c.bottom);
    }
}

TEST(XTableViewSelection, SelectingClampsTheRowExtendsAndStartsTheLastEditableColumn) {
    TableWindow w;
    WithRows(w, 3);
    const struct {
        std::int32_t row;
        bool extend;
        std::set<std::size_t> selected;
    } cases[] = {{1000, false, {2}}, {-5, false, {0}}, {1, true, {0, 1}}, {1, false, {1}}};
    // The cases share one window, so their order counts. 1000 clamps to 2 and -5 to 0; extending
    // by 1 then keeps row 0 and gives {0, 1}, and row 1 without extending gives {1}.
    for (const auto& c : cases) {
        XTableViewSelection::selectRowAsExtendingAndEdit(*w.table, c.row, c.extend, false);
        EXPECT_EQ(w.table->selectedRowIndexes(), c.selected) << c.row;
    }
    EXPECT_FALSE(w.table->cellEdit());
    // Makes the note column the last editable text column, so editing must land on 2 rather than
    // on the name column.
    w.table->tableColumns()[2]->setEditable(true);
    XTableViewSelection::selectRowAsExtendingAndEdit(*w.table, 2, false, true);
    ASSERT_TRUE(w.table->cellEdit());
    EXPECT_EQ(w.table->cellEdit()->row, 2U);
    EXPECT_EQ(w.table->cellEdit()->column, 2U)
        << "the check box column is no text; the last text column stays";
    EXPECT_TRUE(w.table->cellEdit()->allSelected);

    // An empty table has no row to clamp to, so nothing is selected and no edit starts.
    TableWindow empty;
    XTableViewSelection::selectRowAsExtendingAndEdit(*empty.table, 0, false, true);
    EXPECT_EQ(empty.table->numberOfSelectedRows(), 0U);
}

TEST(XTableView, TheRowUnderThePointerAndNoneOutsideAWindow) {
    TableWindow w;
    WithRows(w, 3);
    orvel::ui::testing::Driver d(*w.window);
    // Converts to window coordinates, which is what hoverAt expects.
    const auto rowCentre = [&w](std::size_t row) {
        const orvel::ui::Rect r = w.table->rectOfRow(row);
        return w.table->convertPointToView({r.midX(), r.midY()}, nullptr);
    };
    d.hoverAt(rowCentre(1));
    EXPECT_EQ(XTableView::mouseOverRow(*w.table), 1);
    // The table's frame starts at {10, 10}, so this point is in the window but off the table.
    d.hoverAt({5, 5});
    EXPECT_EQ(XTableView::mouseOverRow(*w.table), -1);
    TableView loose({0, 0, 100, 100});
    EXPECT_EQ(XTableView::mouseOverRow(loose), -1);
}

TEST(TableViewClass, DragMaskFollowsTheSystemVersionAndInterfaceFilesKnowTheClass) {
    TableView table;
    EXPECT_EQ(table.draggingSourceOperationMaskForLocal(true), kDragOperationEvery);
    EXPECT_EQ(table.draggingSourceOperationMaskForLocal(false), kDragOperationNone);
    const unsigned kept = orvel::ui::systemVersion();
    // Under this version drags out of the application change from no operation to every one.
    orvel::ui::setSystemVersion(0x1039);
    EXPECT_EQ(table.draggingSourceOperationMaskForLocal(false), kDragOperationEvery);
    orvel::ui::setSystemVersion(kept);

    registerTableViewClass();
    // Registering twice must do no harm; the class is still found afterwards.
    registerTableViewClass();
    const auto* info = orvel::ui::ClassRegistry::shared().find("BorrinTableView");
    ASSERT_NE(info, nullptr);
    EXPECT_NE(dynamic_cast<TableView*>(info->make().get()), nullptr);
}

}  // namespace
}  // namespace borrin
