// The data source and extra responder of one table: rows of values keyed by column, edited through
// a delegate's conversions, with Edit-menu actions, sorting and moving, kept in the user defaults.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <orvel/ui/responder.h>
#include <orvel/ui/table_view.h>
#include <orvel/value.h>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

class TableController;

// One row: the column keys (TableView.h's kDefaultColumnKey for a column without identifier) and
// their values.
using TableRow = orvel::Value::Dictionary;
// Rows as the controller keeps and stores them: every element a dictionary (others are left out).
using TableRows = orvel::Value::Array;

// The delegate of the controller and of its table. Every member is optional: an empty one is a
// method the delegate does not implement, and the controller answers for it.
struct TableControllerDelegate : orvel::ui::TableDelegate {
    // A new row for that insertion index; nothing for an empty one.
    std::function<std::optional<TableRow>(TableController&, std::int32_t index)> makeInitialRowForIndex;
    // The value shown for a stored one (column key, row).
    std::function<std::optional<orvel::Value>(TableController&, const orvel::Value&, const std::string&,
                                              std::int32_t)>
        convertVisibleValue;
    // The value stored for an edited or given one; nothing refuses it (an edit then removes the row).
    std::function<std::optional<orvel::Value>(TableController&, const orvel::Value&, const std::string&,
                                              std::int32_t)>
        convertSetEditedValue;
    // Heard before the selected rows are removed.
    std::function<void(TableController&, orvel::ui::Object& sender)> deleteRows;
    // True lets a cut go on.
    std::function<bool(TableController&, orvel::ui::Object& sender)> cut;
    // Writes the selected rows to the clipboard.
    std::function<void(TableController&, orvel::ui::Object& sender)> copy;
    // The rows a paste adds.
    std::function<std::optional<TableRows>(TableController&, orvel::ui::Object& sender)> paste;
    // The order of two rows: negative, 0 or positive.
    std::function<int(TableController&, const orvel::Value&, const orvel::Value&)> compareRows;
    // Offered each row (each selected row) in order; false stops.
    std::function<bool(TableController&, const orvel::Value&)> enumerateRows;
    std::function<bool(TableController&, const orvel::Value&)> enumerateSelectedRows;
    // The table's drag methods, as the table gives them. A drop's drag operations (TableView.h):
    // kDragOperationNone refuses it.
    std::function<std::uint64_t(orvel::ui::TableView&, const orvel::ui::DraggingInfo&, std::int32_t row,
                                orvel::ui::TableDropOperation)>
        validateDrop;
    std::function<bool(orvel::ui::TableView&, const orvel::ui::DraggingInfo&, std::int32_t row,
                       orvel::ui::TableDropOperation)>
        acceptDrop;
    // The dragged rows written into the drag's data (true starts the drag): as row numbers before
    // system version 0x1040, as indexes from it on.
    std::function<bool(orvel::ui::TableView&, const std::vector<std::int32_t>& rows,
                       orvel::ui::DraggingPasteboard&)>
        writeRows;
    std::function<bool(orvel::ui::TableView&, const std::vector<std::size_t>& indexes,
                       orvel::ui::DraggingPasteboard&)>
        writeRowsWithIndexes;
};

class TableController : public orvel::ui::Responder, public orvel::ui::TableDataSource {
public:
    // With a key the rows are read from the application's user defaults under it (and written
    // back there when the controller ends).
    explicit TableController(std::shared_ptr<orvel::ui::TableView> table = nullptr,
                             const std::string* userDefaultKey = nullptr);
    ~TableController() override;
    TableController(const TableController&) = delete;
    TableController& operator=(const TableController&) = delete;

    // The controller goes into the responder chain after this view instead of after the table
    // (set before the table; the view must outlive the controller).
    void setPreviousResponder(orvel::ui::View* view) { previousResponder_ = view; }
    // Lets the old table go (its delegate and data source cleared), serves the new one.
    void setTableView(std::shared_ptr<orvel::ui::TableView> table);
    const std::shared_ptr<orvel::ui::TableView>& tableView() const { return table_; }
    // Keeps the key; with `load` the rows are read again from it.
    void setUserDefaultKey(const std::string* key, bool load);
    const std::optional<std::string>& userDefaultKey() const { return key_; }
    // Also the table's delegate. Not owned.
    void setDelegate(TableControllerDelegate* delegate);
    TableControllerDelegate* delegate() const { return delegate_; }
    // Every change marks the table's window edited.
    void setAutosetWindowEdited(bool on) { autosetWindowEdited_ = on; }
    bool autosetWindowEdited() const { return autosetWindowEdited_; }
    // The kinds of dragged data the table takes; null does nothing.
    void setDropTargetForTypes(const std::vector<std::string>* types);
    const TableRows& datasourceArray() const { return rows_; }

    // The table's data source.
    std::size_t numberOfRows(const orvel::ui::TableView& view) const override;
    orvel::ui::PropertyValue objectValue(const orvel::ui::TableView& view,
                                         const orvel::ui::TableColumn& column,
                                         std::size_t row) const override;
    void setObjectValue(orvel::ui::TableView& view, const orvel::ui::PropertyValue& value,
                        const orvel::ui::TableColumn& column, std::size_t row) override;

    // The table's drags, through the delegate: no drag without its writer, no drop without its
    // validation (or with 0) and its acceptance.
    bool writeRows(orvel::ui::TableView& view, const std::vector<std::size_t>& rows,
                   orvel::ui::DraggingPasteboard& pasteboard) override;
    bool validateDrop(orvel::ui::TableView& view, const orvel::ui::DraggingInfo& info, std::size_t row,
                      orvel::ui::TableDropOperation operation) override;
    bool acceptDrop(orvel::ui::TableView& view, const orvel::ui::DraggingInfo& info, std::size_t row,
                    orvel::ui::TableDropOperation operation) override;

    // The responder actions: "addNewRow:", "delete:", "deleteForward:", "deleteBackward:", "cut:",
    // "copy:", "paste:", "sortAll:", "sortSelection:"; answered also for the drag methods by
    // their selectors ("tableView:writeRowsWithIndexes:toPasteboard:" ...).
    bool respondsTo(std::string_view action) const override;
    void perform(std::string_view action, orvel::ui::Object& sender) override;
    void addNewRow(orvel::ui::Object& sender);
    void deleteRows(orvel::ui::Object& sender);
    void cut(orvel::ui::Object& sender);
    void copy(orvel::ui::Object& sender);
    void paste(orvel::ui::Object& sender);
    void sortAll(orvel::ui::Object& sender);
    void sortSelection(orvel::ui::Object& sender);

    // Rows and the selection.
    TableRows selectedDatasourceArray() const;
    // The selected row indexes, ascending, as signed 32-bit numbers in host order.
    orvel::Data selectedRowArray() const;
    // The selected rows as text: a line per row, the fields (their description) parted by
    // `separator`, a missing value an empty field. Nothing for a null argument.
    std::optional<std::string> selectedDatasourceString(const std::string* separator) const;
    std::optional<std::string> selectedDatasourceStringForIdentifiers(
        const std::vector<std::string>* identifiers, const std::string* separator) const;
    // Removes the selected rows from `start` on; a start outside the rows does nothing.
    void deleteSelectedRowAfter(std::int32_t start);
    void enumerateRows();
    // Offers only the selected rows.
    void enumerateSelectedRows();
    void emptyDatasourceArray();
    void insertDatasourceArray(const TableRows* rows, std::int32_t index);
    void setDatasourceArray(const TableRows* rows);
    void addDatasourceArray(const TableRows* rows);
    // The given rows take the places of the selected rows in turn; more rows are added at the add
    // place, fewer leave the rest of the selected rows removed.
    void replaceSelectionWithDatasourceArray(const TableRows* rows);
    // Moves the rows at the indexes (signed 32-bit, host order, ascending, each once, inside the
    // rows) to the destination and selects them; other lists move nothing.
    void moveRows(const orvel::Data* indexes, std::int32_t destination);

    // One column's values; `visible`: in their shown form (the delegate's conversions). A null
    // identifier is kDefaultColumnKey.
    std::optional<orvel::Value::Array> datasourceOfColumn(const std::string* identifier, bool visible,
                                                          bool onlySelected) const;
    std::optional<orvel::Value::Array> datasourceOfColumn(const std::string* identifier, bool visible) const;
    std::optional<orvel::Value::Array> selectedDatasourceOfColumn(const std::string* identifier,
                                                                  bool visible) const;
    bool insertDatasourceArray(const orvel::Value::Array* values, const std::string* identifier, bool visible,
                               std::int32_t index);
    bool setDatasourceArray(const orvel::Value::Array* values, const std::string* identifier, bool visible);
    bool addDatasourceArray(const orvel::Value::Array* values, const std::string* identifier, bool visible);
    bool replaceSelectionWithDatasourceArray(const orvel::Value::Array* values, const std::string* identifier,
                                             bool visible);
    bool replaceValue(const orvel::Value* value, std::int32_t row, const std::string* identifier,
                      bool visible);

protected:
    // For subclasses.
    void setWindowEditedIfNeed(bool edited);
    std::int32_t insertIndexToAdd() const;
    std::int32_t insertIndexToReplace() const;
    TableRow initialRowDatasourceForIndex(std::int32_t index);

private:
    void connectViewToModel();
    void releaseTableView();
    void loadDatasource();
    void storeDatasource() const;
    void reloadTable();
    std::vector<std::size_t> selectedRows() const;
    // Puts the rows from `index` on, `count` of them, into the selection.
    void selectInserted(std::size_t index, std::size_t count, bool keepSelection);
    void removeRows(const std::vector<std::size_t>& ascending);

    std::shared_ptr<orvel::ui::TableView> table_;
    orvel::ui::View* previousResponder_ = nullptr;
    orvel::ui::View* insertedAfter_ = nullptr;
    TableRows rows_;
    std::optional<std::string> key_;
    TableControllerDelegate* delegate_ = nullptr;
    bool autosetWindowEdited_ = false;
};

}  // namespace borrin

#pragma GCC visibility pop
