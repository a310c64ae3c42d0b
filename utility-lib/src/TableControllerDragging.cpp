// The table controller's drags: everything is the delegate's, and the system version picks which
// of the two row writers the table uses.
#include <limits>

#include <orvel/ui/system_version.h>

#include "Borrin/TableController.h"
#include "Borrin/TableView.h"

namespace borrin {

namespace {

constexpr unsigned kRowIndexesVersion = 0x1040;

// Rows travel to the delegate as signed 32-bit numbers; a larger one is no row of ours.
std::optional<std::int32_t> rowNumber(std::size_t row) {
    if (row > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    return static_cast<std::int32_t>(row);
}

}  // namespace

bool TableController::writeRows(orvel::ui::TableView& view, const std::vector<std::size_t>& rows,
                                orvel::ui::DraggingPasteboard& pasteboard) {
    if (!delegate_) return false;
    if (orvel::ui::systemVersion() >= kRowIndexesVersion)
        return delegate_->writeRowsWithIndexes && delegate_->writeRowsWithIndexes(view, rows, pasteboard);
    if (!delegate_->writeRows) return false;
    std::vector<std::int32_t> numbers;
    for (const std::size_t row : rows) {
        const auto number = rowNumber(row);
        if (!number) return false;
        numbers.push_back(*number);
    }
    return delegate_->writeRows(view, numbers, pasteboard);
}

bool TableController::validateDrop(orvel::ui::TableView& view, const orvel::ui::DraggingInfo& info,
                                   std::size_t row, orvel::ui::TableDropOperation operation) {
    const auto number = rowNumber(row);
    return delegate_ && delegate_->validateDrop && number &&
           delegate_->validateDrop(view, info, *number, operation) != kDragOperationNone;
}

bool TableController::acceptDrop(orvel::ui::TableView& view, const orvel::ui::DraggingInfo& info,
                                 std::size_t row, orvel::ui::TableDropOperation operation) {
    const auto number = rowNumber(row);
    return delegate_ && delegate_->acceptDrop && number &&
           delegate_->acceptDrop(view, info, *number, operation);
}

}  // namespace borrin
