// The table controller's operations on one column's values, in their stored or shown form.
#include <algorithm>
#include <exception>

#include "Borrin/TableController.h"
#include "TableControllerKeys.h"
#include "UnexpectedException.h"

namespace borrin {

// Gives all values or none: one considered row without the key, or one that the hook declines to
// convert, makes the whole result nothing. That differs from an empty array, which means that
// there were no rows to consider.
std::optional<orvel::Value::Array> TableController::datasourceOfColumn(const std::string* identifier,
                                                                       bool visible,
                                                                       bool onlySelected) const {
    const std::string key = ColumnKey(identifier);
    std::vector<std::size_t> considered = selectedRows();
    if (!onlySelected) {
        considered.resize(rows_.size());
        for (std::size_t row = 0; row < rows_.size(); ++row) considered[row] = row;
    }
    orvel::Value::Array values;
    for (const std::size_t row : considered) {
        const orvel::Value* stored = rows_[row].find(key);
        if (!stored) return std::nullopt;
        if (visible && delegate_ && delegate_->convertVisibleValue) {
            auto& self = const_cast<TableController&>(*this);
            auto shown = delegate_->convertVisibleValue(self, *stored, key, static_cast<std::int32_t>(row));
            if (!shown) return std::nullopt;
            values.push_back(std::move(*shown));
        } else {
            values.push_back(*stored);
        }
    }
    return values;
}

std::optional<orvel::Value::Array> TableController::datasourceOfColumn(const std::string* identifier,
                                                                       bool visible) const {
    return datasourceOfColumn(identifier, visible, false);
}

std::optional<orvel::Value::Array> TableController::selectedDatasourceOfColumn(const std::string* identifier,
                                                                               bool visible) const {
    return datasourceOfColumn(identifier, visible, true);
}

// Builds one new row for each value and inserts them together through the row form. With visible
// set, the delegate first converts the value to its stored form; a value it declines is left out,
// and the result is still true.
bool TableController::insertDatasourceArray(const orvel::Value::Array* values, const std::string* identifier,
                                            bool visible, std::int32_t index) {
    if (!values) return false;
    BORRIN_LOG_INFO(info);
    return Guarded(info, false, [&] {
        const std::string key = ColumnKey(identifier);
        // An index outside the table is moved to its nearest end: with 5 rows, -3 becomes 0 and 99
        // becomes 5.
        const auto at = static_cast<std::int32_t>(std::clamp<std::int64_t>(index, 0, rows_.size()));
        TableRows made;
        for (std::size_t i = 0; i < values->size(); ++i) {
            std::optional<orvel::Value> value = (*values)[i];
            // The hook is given the value's position in the array, not a row of the table, since
            // the row does not exist yet.
            if (visible && delegate_ && delegate_->convertSetEditedValue)
                value = delegate_->convertSetEditedValue(*this, *value, key, static_cast<std::int32_t>(i));
            if (!value) continue;
            TableRow row = initialRowDatasourceForIndex(at);
            row.insert_or_assign(key, std::move(*value));
            made.push_back(orvel::Value(std::move(row)));
        }
        insertDatasourceArray(&made, at);
        return true;
    });
}

bool TableController::setDatasourceArray(const orvel::Value::Array* values, const std::string* identifier,
                                         bool visible) {
    emptyDatasourceArray();
    // The old rows have been emptied by now, so the new ones start at 0.
    return insertDatasourceArray(values, identifier, visible, 0);
}

bool TableController::addDatasourceArray(const orvel::Value::Array* values, const std::string* identifier,
                                         bool visible) {
    return insertDatasourceArray(values, identifier, visible, insertIndexToAdd());
}

// Unlike an edit in the view, a value that the hook declines leaves the row in place and returns
// false. The window is not marked edited here; a caller that wants that does it itself.
bool TableController::replaceValue(const orvel::Value* value, std::int32_t row, const std::string* identifier,
                                   bool visible) {
    if (!value || row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return false;
    const std::string key = ColumnKey(identifier);
    std::optional<orvel::Value> stored = *value;
    if (visible && delegate_ && delegate_->convertSetEditedValue)
        stored = delegate_->convertSetEditedValue(*this, *value, key, row);
    // The hook is given the controller and may have removed rows, so the row is checked again
    // before it is used.
    if (!stored || static_cast<std::size_t>(row) >= rows_.size()) return false;
    rows_[static_cast<std::size_t>(row)].asDictionary()->insert_or_assign(key, std::move(*stored));
    reloadTable();
    return true;
}

// Pairs the values with the selected rows in order. With rows 2, 5 and 7 selected, two values go
// to 2 and 5, and row 7 is removed; four values fill all three, and the fourth becomes a new row.
bool TableController::replaceSelectionWithDatasourceArray(const orvel::Value::Array* values,
                                                          const std::string* identifier, bool visible) {
    if (!values) return false;
    BORRIN_LOG_INFO(info);
    const bool done = Guarded(info, false, [&] {
        // As the row form: only the rows selected now take values or are removed.
        const std::vector<std::size_t> selected = selectedRows();
        const std::size_t replaced = std::min(values->size(), selected.size());
        for (std::size_t i = 0; i < replaced; ++i) {
            // A failure stops here, and the values already written stay.
            if (!replaceValue(&(*values)[i], static_cast<std::int32_t>(selected[i]), identifier, visible))
                return false;
        }
        if (values->size() > replaced) {
            const orvel::Value::Array rest(values->begin() + static_cast<std::ptrdiff_t>(replaced),
                                           values->end());
            const auto at = insertIndexToAdd();
            const std::vector<std::size_t> kept = selectedRows();
            if (!insertDatasourceArray(&rest, identifier, visible, at)) return false;
            // The insertion selected only the new rows; the replaced ones stay selected too.
            if (table_) table_->selectRowIndexes({kept.begin(), kept.end()}, true);
        } else {
            // With as many values as selected rows this set is empty, and no row is removed.
            removeRows({selected.begin() + static_cast<std::ptrdiff_t>(replaced), selected.end()});
        }
        return true;
    });
    // Done after a failure too, because some of the rows may have changed by then.
    reloadTable();
    setWindowEditedIfNeed(true);
    return done;
}

}  // namespace borrin
