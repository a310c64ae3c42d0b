/*
 * Decides which drag operations a table offers, registers the table class by name, and answers
 * questions about a table's mouse row, columns and selection. The helper functions keep no state
 * and work on the table they are given. Those that return a row use -1 for none, and those that
 * read the selection ignore rows past the table's end.
 */
#include "Borrin/TableView.h"

#include <mutex>

#include <orvel/ui/class_registry.h>
#include <orvel/ui/system_version.h>
#include <orvel/ui/window.h>

namespace borrin {

namespace {

constexpr unsigned kSystemTiger = 0x1040;

}  // namespace

// Below the threshold version, every operation is offered wherever the drag goes. From it on, a
// drag that is not local is offered none.
std::uint64_t TableView::draggingSourceOperationMaskForLocal(bool local) const {
    if (orvel::ui::systemVersion() < kSystemTiger) return kDragOperationEvery;
    return local ? kDragOperationEvery : kDragOperationNone;
}

// The once flag lets this be called repeatedly, or from several threads, with a single
// registration.
void registerTableViewClass() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        orvel::ui::ClassRegistry::shared().addSubclass("BorrinTableView", "TableView",
                                                       [] { return std::make_shared<TableView>(); });
    });
}

namespace XTableView {

// Gives -1 when the table is in no window, the window has no mouse location, or no row lies at
// that point.
std::int32_t mouseOverRow(const orvel::ui::TableView& table) {
    const orvel::ui::Window* window = table.window();
    if (!window || !window->mouseLocation()) return -1;
    const auto row = table.rowAtPoint(table.convertPointFromView(*window->mouseLocation(), nullptr));
    return row ? static_cast<std::int32_t>(*row) : -1;
}

// Keeps the table's column order. An empty identifier becomes the default key, matching ColumnKey,
// so the results can be used to look up row values.
std::vector<std::string> tableColumnIdentifiers(const orvel::ui::TableView& table) {
    std::vector<std::string> identifiers;
    for (const auto& column : table.tableColumns())
        identifiers.push_back(column->identifier().empty() ? kDefaultColumnKey : column->identifier());
    return identifiers;
}

}  // namespace XTableView

namespace XTableViewSelection {

// The selection is ordered, so if its first row is past the end, all the others are too.
std::int32_t topSelectedRow(const orvel::ui::TableView& table) {
    const auto& selection = table.selectedRowIndexes();
    if (selection.empty() || *selection.begin() >= table.numberOfRows()) return -1;
    return static_cast<std::int32_t>(*selection.begin());
}

std::int32_t bottomSelectedRow(const orvel::ui::TableView& table) {
    const auto& selection = table.selectedRowIndexes();
    // Only rows the table still has count.
    const auto past = selection.lower_bound(table.numberOfRows());
    // The row before past is the highest valid one: with 5 rows and 1, 3 and 7 selected, past
    // points at 7 and the answer is 3.
    if (past == selection.begin()) return -1;
    return static_cast<std::int32_t>(*std::prev(past));
}

void selectRowAsExtendingAndEdit(orvel::ui::TableView& table, std::int32_t row, bool extend, bool edit) {
    const std::size_t rows = table.numberOfRows();
    if (rows == 0) return;
    // With 10 rows, -4 selects row 0 and 99 selects row 9. The empty table has already returned,
    // since rows - 1 would wrap around there.
    const std::size_t chosen = row < 0 ? 0 : std::min(static_cast<std::size_t>(row), rows - 1);
    table.selectRowIndexes({chosen}, extend);
    table.scrollRowToVisible(chosen);
    if (!edit) return;
    for (std::size_t column = 0; column < table.tableColumns().size(); ++column)
        table.editColumn(column, chosen, true);
}

}  // namespace XTableViewSelection

}  // namespace borrin
