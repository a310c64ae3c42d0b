/*
 * Keeps a table view's rows as dictionaries in rows_ and serves them as the view's data source,
 * loading them from the user defaults under key_ and writing them back when the controller is
 * destroyed. Setting a table releases the former one, then hooks the controller in as data source
 * and as a responder, so that respondsTo() and perform() can offer and run the editing commands.
 * Much of what a command does is left to optional hooks of the delegate, which are tested before
 * use. Changes go into rows_ first, and the view is reloaded afterwards.
 */
#include "Borrin/TableController.h"

#include <algorithm>

#include <orvel/ui/application.h>
#include <orvel/ui/system_version.h>
#include <orvel/ui/window.h>
#include <orvel/user_defaults.h>

#include "Borrin/XObject.h"
#include "TableControllerKeys.h"

namespace borrin {

namespace {

orvel::UserDefaults* Defaults() { return orvel::ui::Application::shared().userDefaults(); }

// The rows stored under the key: an array's dictionaries; anything else reads as no rows.
TableRows StoredRows(const std::string& key) {
    TableRows rows;
    orvel::UserDefaults* defaults = Defaults();
    const auto stored = defaults ? defaults->value(key) : std::nullopt;
    if (!stored || !stored->asArray()) return rows;
    for (const orvel::Value& row : *stored->asArray()) {
        // Skipping other values here lets setObjectValue() use a row's asDictionary() without a
        // null check.
        if (row.asDictionary()) rows.push_back(row);
    }
    return rows;
}

}  // namespace

TableController::TableController(std::shared_ptr<orvel::ui::TableView> table,
                                 const std::string* userDefaultKey) {
    setTableView(std::move(table));
    setUserDefaultKey(userDefaultKey, true);
}

TableController::~TableController() {
    // The view and the responder chain hold plain pointers to this object, so they are unhooked
    // before it goes. The release leaves rows_ alone, and the store that follows still has them.
    releaseTableView();
    storeDatasource();
}

// The parameter holds its own share of the table, so the current table can be passed again: it
// outlives the release and is hooked in anew.
void TableController::setTableView(std::shared_ptr<orvel::ui::TableView> table) {
    releaseTableView();
    table_ = std::move(table);
    connectViewToModel();
}

void TableController::connectViewToModel() {
    if (!table_) return;
    table_->setDelegate(delegate_);
    table_->setDataSource(this);
    // Remembered so that releaseTableView() starts its search from the responder used here,
    // whatever previousResponder_ holds by then.
    insertedAfter_ = previousResponder_ ? previousResponder_ : table_.get();
    insertedAfter_->insertNextResponder(this);
    table_->reloadData();
}

// Undoes connectViewToModel() and does no harm when nothing is connected. insertedAfter_ can be
// the table itself, so the chain is mended before table_ is let go.
void TableController::releaseTableView() {
    if (insertedAfter_) {
        // Out of the chain, so that no menu reaches a controller that has gone.
        if (insertedAfter_->nextResponder() == this) {
            insertedAfter_->setNextResponder(nextResponder());
        } else {
            constexpr int kMaxChainLinks = 64;  // a chain with a loop ends the search
            int links = 0;
            // Other responders may have been inserted in between: in the chain table, X, this, Y
            // the walk stops at X and links it to Y.
            for (orvel::ui::Responder* r = insertedAfter_->nextResponder(); r && links < kMaxChainLinks;
                 r = r->nextResponder(), ++links) {
                if (r->nextResponder() != this) continue;
                r->setNextResponder(nextResponder());
                break;
            }
        }
        insertedAfter_ = nullptr;
    }
    setNextResponder(nullptr);
    if (!table_) return;
    // Both are cleared only while they are still the ones set from here, so a data source or
    // delegate set by someone else stays.
    if (table_->dataSource() == this) table_->setDataSource(nullptr);
    if (table_->delegate() == delegate_) table_->setDelegate(nullptr);
    table_.reset();
}

// With load false the current rows stay and are later stored under the new key. With load true
// they are replaced by that key's rows, without being stored under the old key first.
void TableController::setUserDefaultKey(const std::string* key, bool load) {
    key_ = key ? std::optional<std::string>(*key) : std::nullopt;
    if (load) loadDatasource();
}

void TableController::loadDatasource() {
    rows_ = key_ ? StoredRows(*key_) : TableRows{};
    setWindowEditedIfNeed(true);
    reloadTable();
}

void TableController::storeDatasource() const {
    orvel::UserDefaults* defaults = key_ ? Defaults() : nullptr;
    if (defaults) defaults->set(*key_, orvel::Value(rows_));
}

void TableController::setDelegate(TableControllerDelegate* delegate) {
    delegate_ = delegate;
    if (table_) table_->setDelegate(delegate);
}

void TableController::setDropTargetForTypes(const std::vector<std::string>* types) {
    if (types && table_) table_->registerForDraggedTypes(*types);
}

void TableController::reloadTable() {
    if (table_) table_->reloadData();
}

void TableController::setWindowEditedIfNeed(bool edited) {
    if (!autosetWindowEdited_ || !table_) return;
    if (orvel::ui::Window* window = table_->window()) window->setDocumentEdited(edited);
}

std::size_t TableController::numberOfRows(const orvel::ui::TableView& view) const {
    return &view == table_.get() ? rows_.size() : 0;
}

orvel::ui::PropertyValue TableController::objectValue(const orvel::ui::TableView& view,
                                                      const orvel::ui::TableColumn& column,
                                                      std::size_t row) const {
    // Another view, a row past the end, a missing key and a hook that returns nothing all show as
    // an empty cell.
    if (&view != table_.get() || row >= rows_.size()) return orvel::ui::PropertyValue("");
    const std::string key = ColumnKey(column);
    const orvel::Value* stored = rows_[row].find(key);
    if (!stored) return orvel::ui::PropertyValue("");
    if (delegate_ && delegate_->convertVisibleValue) {
        auto& self = const_cast<TableController&>(*this);
        const auto shown = delegate_->convertVisibleValue(self, *stored, key, static_cast<std::int32_t>(row));
        return shown ? orvel::ui::PropertyValue(*shown) : orvel::ui::PropertyValue("");
    }
    return orvel::ui::PropertyValue(*stored);
}

// The hook can turn the edited value into its stored form, or return nothing to have the row
// removed. The reload at the end also runs for a refused edit, so the cell shows again what rows_
// holds.
void TableController::setObjectValue(orvel::ui::TableView& view, const orvel::ui::PropertyValue& value,
                                     const orvel::ui::TableColumn& column, std::size_t row) {
    if (&view == table_.get() && value.value() && column.isEditable() && row < rows_.size()) {
        const std::string key = ColumnKey(column);
        std::optional<orvel::Value> stored = *value.value();
        if (delegate_ && delegate_->convertSetEditedValue)
            stored = delegate_->convertSetEditedValue(*this, *stored, key, static_cast<std::int32_t>(row));
        if (!stored) {
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
        } else if (row < rows_.size()) {
            orvel::Value::Dictionary& values = *rows_[row].asDictionary();
            const auto old = values.find(key);
            // A key the row lacks is compared as null. A value equal to the stored one is not
            // written and does not mark the window edited.
            if (!NSIsEqualTo(old == values.end() ? nullptr : &old->second, &*stored)) {
                values.insert_or_assign(key, std::move(*stored));
                setWindowEditedIfNeed(true);
            }
        }
    }
    reloadTable();
}

// Deleting, cutting, copying and sorting the selection need a selected row and the delegate's
// hook; pasting needs just the hook. Of the two forms for writing dragged rows at most one is
// offered: the first below 0x1040, the second from there on.
bool TableController::respondsTo(std::string_view action) const {
    const bool selected = table_ && table_->numberOfSelectedRows() > 0;
    const TableControllerDelegate* d = delegate_;
    if (action == "delete:") return selected && d && d->deleteRows;
    if (action == "cut:") return selected && d && d->cut;
    if (action == "copy:") return selected && d && d->copy;
    if (action == "paste:") return d && d->paste;
    if (action == "sortSelection:") return selected && d && d->compareRows;
    if (d && action == "tableView:writeRows:toPasteboard:")
        return orvel::ui::systemVersion() < 0x1040 && static_cast<bool>(d->writeRows);
    if (d && action == "tableView:writeRowsWithIndexes:toPasteboard:")
        return orvel::ui::systemVersion() >= 0x1040 && static_cast<bool>(d->writeRowsWithIndexes);
    if (d && action == "tableView:validateDrop:proposedRow:proposedDropOperation:")
        return static_cast<bool>(d->validateDrop);
    if (d && action == "tableView:acceptDrop:row:dropOperation:") return static_cast<bool>(d->acceptDrop);
    return action == "addNewRow:" || action == "deleteForward:" || action == "deleteBackward:" ||
           action == "sortAll:";
}

void TableController::perform(std::string_view action, orvel::ui::Object& sender) {
    if (action == "addNewRow:") addNewRow(sender);
    if (action == "delete:" || action == "deleteForward:" || action == "deleteBackward:") deleteRows(sender);
    if (action == "cut:") cut(sender);
    if (action == "copy:") copy(sender);
    if (action == "paste:") paste(sender);
    if (action == "sortAll:") sortAll(sender);
    if (action == "sortSelection:") sortSelection(sender);
}

void TableController::addNewRow(orvel::ui::Object&) {
    const std::int32_t index = insertIndexToAdd();
    rows_.insert(rows_.begin() + index, orvel::Value(initialRowDatasourceForIndex(index)));
    setWindowEditedIfNeed(true);
    // The view must learn of the new row before it is asked to select and edit it.
    reloadTable();
    if (table_) XTableViewSelection::selectRowAsExtendingAndEdit(*table_, index, false, true);
    reloadTable();
}

void TableController::deleteRows(orvel::ui::Object& sender) {
    if (!delegate_ || !delegate_->deleteRows) return;
    delegate_->deleteRows(*this, sender);
    deleteSelectedRowAfter(0);
    reloadTable();
    setWindowEditedIfNeed(true);
}

// The delegate can call the cut off by returning false. The copy has to come before the deletion,
// while the rows are still there.
void TableController::cut(orvel::ui::Object& sender) {
    if (!delegate_ || !delegate_->cut || !delegate_->cut(*this, sender)) return;
    copy(sender);
    deleteRows(sender);
}

void TableController::copy(orvel::ui::Object& sender) {
    if (delegate_ && delegate_->copy) delegate_->copy(*this, sender);
}

void TableController::paste(orvel::ui::Object& sender) {
    if (!delegate_ || !delegate_->paste) return;
    const auto rows = delegate_->paste(*this, sender);
    addDatasourceArray(rows ? &*rows : nullptr);
}

void TableController::sortAll(orvel::ui::Object&) {
    if (!delegate_ || !delegate_->compareRows) return;
    // A negative result puts a before b, and rows that compare equal keep their order. The hook is
    // given the controller while rows_ is being rearranged, so it must not change the rows.
    const auto compare = delegate_->compareRows;
    std::stable_sort(rows_.begin(), rows_.end(),
                     [&](const orvel::Value& a, const orvel::Value& b) { return compare(*this, a, b) < 0; });
    reloadTable();
    setWindowEditedIfNeed(true);
}

void TableController::sortSelection(orvel::ui::Object&) {
    if (!delegate_ || !delegate_->compareRows) return;
    const auto compare = delegate_->compareRows;
    // The sort works on a copy, so the unselected rows take no part in it: selected rows c and a
    // are handed on as a, c.
    TableRows selected = selectedDatasourceArray();
    std::stable_sort(selected.begin(), selected.end(),
                     [&](const orvel::Value& a, const orvel::Value& b) { return compare(*this, a, b) < 0; });
    replaceSelectionWithDatasourceArray(&selected);
}

}  // namespace borrin
