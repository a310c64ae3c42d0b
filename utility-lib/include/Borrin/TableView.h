// The library's table view class, and the row, column and selection extensions of the toolkit's
// tables (namespaces XTableView and XTableViewSelection, the table the first argument).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <orvel/ui/table_view.h>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

// The key under which a column without identifier keeps its values, and its listed identifier.
inline constexpr const char* kDefaultColumnKey = "<default>";

// Drag operations as bits; every bit set offers them all.
inline constexpr std::uint64_t kDragOperationNone = 0;
inline constexpr std::uint64_t kDragOperationEvery = ~std::uint64_t{0};

// The table class interface files name "BorrinTableView" (registerTableViewClass).
class TableView : public orvel::ui::TableView {
public:
    using orvel::ui::TableView::TableView;
    std::string className() const override { return "BorrinTableView"; }
    // Before system version 0x1040 every operation; from then on the toolkit table's answer:
    // every operation inside the program, none to others.
    std::uint64_t draggingSourceOperationMaskForLocal(bool local) const;
};

// Makes "BorrinTableView" known to interface files (a subclass of "TableView"); calls after the
// first change nothing.
void registerTableViewClass();

namespace XTableView {
// The row under the pointer (the window's last pointer place); -1 over no row or in no window.
std::int32_t mouseOverRow(const orvel::ui::TableView& table);
// The columns' identifiers in column order, kDefaultColumnKey for a column without one.
std::vector<std::string> tableColumnIdentifiers(const orvel::ui::TableView& table);
}  // namespace XTableView

namespace XTableViewSelection {
// The lowest and highest selected rows of the table; -1 without a selection.
std::int32_t topSelectedRow(const orvel::ui::TableView& table);
std::int32_t bottomSelectedRow(const orvel::ui::TableView& table);
// Selects one row (clamped into the table; nothing in a table without rows), keeping the present
// selection when `extend`, scrolls to it and, with `edit`, starts editing its editable columns in
// turn with the whole text selected, the last one left in editing.
void selectRowAsExtendingAndEdit(orvel::ui::TableView& table, std::int32_t row, bool extend, bool edit);
}  // namespace XTableViewSelection

}  // namespace borrin

#pragma GCC visibility pop
