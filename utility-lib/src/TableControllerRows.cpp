// The table controller's row operations: the selection, insertion, replacement, removal, moving.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <exception>

#include "Borrin/Collections.h"
#include "Borrin/TableController.h"
#include "ObjectFormat.h"
#include "TableControllerKeys.h"
#include "UnexpectedException.h"

namespace borrin {

namespace {

// A field's text: the value's description, as "%@" writes it.
std::string Formatted(const char* format, ...) {
    // The text is held in a local so that va_end runs before the return. A format that produces
    // nothing gives an empty string.
    va_list arguments;
    va_start(arguments, format);
    const auto text = FormatWithObjects(format, arguments);
    va_end(arguments);
    return text.value_or("");
}

// Turns any index into a position where rows_.insert is valid, the end included: with 5 rows, -1
// gives 0, 3 stays 3 and 9 gives 5. The sign is tested before the cast, because a negative number
// cast to size_t would become a huge one and land at the end.
std::size_t Clamped(std::int32_t index, std::size_t size) {
    return index < 0 ? 0 : std::min(static_cast<std::size_t>(index), size);
}

}  // namespace

// The table's selection may name rows that rows_ does not have. Those are dropped here, so callers
// may index rows_ with the result unchecked. The rows come in ascending order, which removeRows
// relies on.
std::vector<std::size_t> TableController::selectedRows() const {
    std::vector<std::size_t> rows;
    if (!table_) return rows;
    for (const std::size_t row : table_->selectedRowIndexes()) {
        if (row < rows_.size()) rows.push_back(row);
    }
    return rows;
}

// New rows go right below the selected row: row 2 of 5 gives 3, and row 4 gives 5, the end.
// Without a table, a selection or a selected row that rows_ still has, they go to the top.
std::int32_t TableController::insertIndexToAdd() const {
    if (!table_ || table_->numberOfSelectedRows() == 0) return 0;
    const int selected = table_->selectedRow();
    return selected >= 0 && static_cast<std::size_t>(selected) < rows_.size() ? selected + 1 : 0;
}

// The lowest selected row, since selectedRows() ascends. A 0 means either that row 0 is selected
// or that nothing is.
std::int32_t TableController::insertIndexToReplace() const {
    const auto rows = selectedRows();
    return rows.empty() ? 0 : static_cast<std::int32_t>(rows.front());
}

TableRow TableController::initialRowDatasourceForIndex(std::int32_t index) {
    if (delegate_ && delegate_->makeInitialRowForIndex) {
        if (auto row = delegate_->makeInitialRowForIndex(*this, index)) return std::move(*row);
    }
    return {};
}

TableRows TableController::selectedDatasourceArray() const {
    TableRows selected;
    for (const std::size_t row : selectedRows()) selected.push_back(rows_[row]);
    return selected;
}

// Packs the row numbers back to back as 4-byte integers in the machine's byte order, the layout
// moveRows counts by. Rows 1 and 3 give 8 bytes.
orvel::Data TableController::selectedRowArray() const {
    orvel::Data indexes;
    for (const std::size_t row : selectedRows()) {
        // Narrowed first, so that 4 bytes are written for each row and not the width of size_t.
        const auto index = static_cast<std::int32_t>(row);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&index);
        indexes.insert(indexes.end(), bytes, bytes + sizeof index);
    }
    return indexes;
}

// Without a table the identifier list is empty but not null, so a given separator yields an empty
// text and only a null separator yields nothing.
std::optional<std::string> TableController::selectedDatasourceString(const std::string* separator) const {
    const std::vector<std::string> identifiers =
        table_ ? XTableView::tableColumnIdentifiers(*table_) : std::vector<std::string>{};
    return selectedDatasourceStringForIdentifiers(&identifiers, separator);
}

// Joins columns with the separator and rows with a newline: two rows of two columns with "," give
// "a,b\nc,d". After an exception, the text built so far is still returned.
std::optional<std::string> TableController::selectedDatasourceStringForIdentifiers(
    const std::vector<std::string>* identifiers, const std::string* separator) const {
    if (!identifiers || !separator) return std::nullopt;
    std::string text;
    BORRIN_LOG_INFO(info);
    try {
        // The newline goes before each written row but the first, so a skipped row leaves no blank
        // line behind.
        bool first = true;
        for (const std::size_t row : table_ ? table_->selectedRowIndexes() : std::set<std::size_t>{}) {
            if (row >= rows_.size()) {
                BORRIN_LOG_INFO(skipped);
                LogString(&skipped, nullptr, "unexpected continue");
                continue;
            }
            if (!first) text += '\n';
            first = false;
            for (std::size_t i = 0; i < identifiers->size(); ++i) {
                // Written before the value is looked up, so a row lacking that key gives an empty
                // field and later columns keep their place.
                if (i > 0) text += *separator;
                if (const orvel::Value* value = rows_[row].find(ColumnKey((*identifiers)[i])))
                    text += Formatted("%@", value);
            }
        }
    } catch (const std::exception& exception) {
        LogUnexpectedException(&info, exception);
    }
    return text;
}

// Erases from the highest row down, so that no erasure shifts a row still to go: rows 1 and 3 of A
// B C D E remove D, then B. The list must ascend without repeats, since a repeated number would
// erase the row that moved into the gap.
void TableController::removeRows(const std::vector<std::size_t>& ascending) {
    for (auto row = ascending.rbegin(); row != ascending.rend(); ++row) {
        if (*row >= rows_.size()) continue;
        // Only the erased row leaves the selection; the other numbers are not shifted. That works
        // for deleteSelectedRowAfter and replaceSelectionWithDatasourceArray because they pass the
        // tail of selectedRows(), so the valid rows left selected lie below the erased ones.
        if (table_) {
            std::set<std::size_t> kept = table_->selectedRowIndexes();
            kept.erase(*row);
            table_->selectRowIndexes(kept, false);
        }
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(*row));
    }
}

// The start row itself is included: with rows 1, 3 and 4 selected, a start of 3 removes 3 and 4. A
// start outside the rows removes nothing.
void TableController::deleteSelectedRowAfter(std::int32_t start) {
    if (start < 0 || static_cast<std::size_t>(start) >= rows_.size()) return;
    std::vector<std::size_t> doomed;
    for (const std::size_t row : selectedRows()) {
        if (row >= static_cast<std::size_t>(start)) doomed.push_back(row);
    }
    removeRows(doomed);
}

void TableController::enumerateRows() {
    if (!delegate_ || !delegate_->enumerateRows) return;
    // The callback is copied too, so the loop can go on if the delegate is replaced or cleared
    // from inside a call.
    const auto offer = delegate_->enumerateRows;
    // A copy, so that a delegate changing the rows meanwhile changes nothing offered.
    const TableRows rows = rows_;
    for (const orvel::Value& row : rows) {
        if (!offer(*this, row)) break;
    }
}

void TableController::enumerateSelectedRows() {
    if (!delegate_ || !delegate_->enumerateSelectedRows) return;
    const auto offer = delegate_->enumerateSelectedRows;
    // The selected rows are gathered before the first call, so a selection changed by the delegate
    // does not alter this round. A false answer ends it.
    const TableRows rows = selectedDatasourceArray();
    for (const orvel::Value& row : rows) {
        if (!offer(*this, row)) break;
    }
}

// With no rows there is nothing to undo, so the table is not reloaded and the window is not marked
// as edited.
void TableController::emptyDatasourceArray() {
    if (rows_.empty()) return;
    if (table_) table_->selectRowIndexes({}, false);
    rows_.clear();
    reloadTable();
    setWindowEditedIfNeed(true);
}

// Reloads before selecting, because the loop stops at the table's own row count. An index of 2 and
// a count of 3 select rows 2, 3 and 4 when the table allows several; otherwise each selection
// replaces the last and one row remains.
void TableController::selectInserted(std::size_t index, std::size_t count, bool keepSelection) {
    if (!table_) return;
    if (!keepSelection) table_->selectRowIndexes({}, false);
    reloadTable();
    for (std::size_t row = index; row < index + count && row < table_->numberOfRows(); ++row)
        table_->selectRowIndexes({row}, table_->allowsMultipleSelection());
}

void TableController::insertDatasourceArray(const TableRows* rows, std::int32_t index) {
    if (!rows) return;
    const std::size_t at = Clamped(index, rows_.size());
    std::size_t count = 0;
    for (const orvel::Value& row : *rows) {
        // Values that are not dictionaries are passed over without advancing count, so the
        // accepted rows stay adjacent and in order: inserting A, a number and B at 2 puts A at 2
        // and B at 3.
        if (!row.asDictionary()) continue;
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at + count), row);
        ++count;
    }
    selectInserted(at, count, false);
    reloadTable();
    setWindowEditedIfNeed(true);
}

// A null list just empties the rows, since the insertion then returns at once.
void TableController::setDatasourceArray(const TableRows* rows) {
    emptyDatasourceArray();
    insertDatasourceArray(rows, 0);
}

// The position is worked out before insertDatasourceArray clears the selection it depends on.
void TableController::addDatasourceArray(const TableRows* rows) {
    insertDatasourceArray(rows, insertIndexToAdd());
}

// Pairs the given rows with the selected ones in order. With rows 1 and 3 selected, one given row
// replaces row 1 and row 3 is removed; three given rows replace both, and the third is inserted
// where insertIndexToAdd() says. An empty list removes the whole selection, while a null one
// changes no row.
void TableController::replaceSelectionWithDatasourceArray(const TableRows* rows) {
    BORRIN_LOG_INFO(info);
    try {
        if (rows) {
            TableRows given;
            for (const orvel::Value& row : *rows) {
                if (row.asDictionary()) given.push_back(row);
            }
            // Only the rows selected now are replaced or removed: rows added for a longer list are
            // never searched again.
            const std::vector<std::size_t> selected = selectedRows();
            const std::size_t replaced = std::min(given.size(), selected.size());
            for (std::size_t i = 0; i < replaced; ++i) rows_[selected[i]] = given[i];
            if (given.size() > replaced) {
                const TableRows rest(given.begin() + static_cast<std::ptrdiff_t>(replaced), given.end());
                const std::size_t at = Clamped(insertIndexToAdd(), rows_.size());
                rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), rest.begin(), rest.end());
                selectInserted(at, rest.size(), true);
            } else {
                removeRows({selected.begin() + static_cast<std::ptrdiff_t>(replaced), selected.end()});
            }
        }
    } catch (const std::exception& exception) {
        LogUnexpectedException(&info, exception);
    }
    // Outside the try block, so the table is also brought up to date when an exception came after
    // some rows had changed.
    reloadTable();
    setWindowEditedIfNeed(true);
}

void TableController::moveRows(const orvel::Data* indexes, std::int32_t destination) {
    if (!indexes) return;
    BORRIN_LOG_INFO(info);
    try {
        // Bytes left over after the last whole 4-byte index are not counted.
        const std::size_t count = indexes->size() / sizeof(std::int32_t);
        const auto target = static_cast<std::uint32_t>(Clamped(destination, rows_.size()));
        // Indexes out of order, repeated or outside the rows are refused and nothing moves.
        const std::uint32_t first = XMutableArrayEditing::moveObjectsToIndex(rows_, indexes, target);
        // A refused move returns before the reload and leaves the window's edited mark alone.
        if (first == kNothingMoved) return;
        if (table_) {
            // The old selection holds the numbers from before the move, so it is dropped before
            // the count rows starting at first are selected.
            table_->selectRowIndexes({}, false);
            selectInserted(first, count, true);
        }
    } catch (const std::exception& exception) {
        LogUnexpectedException(&info, exception);
    }
    reloadTable();
    setWindowEditedIfNeed(true);
}

}  // namespace borrin
