// Table views: rows of a data source under columns with header cells; a person selects rows.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "orvel/ui/cell.h"
#include "orvel/ui/control.h"
#include "orvel/ui/dragging.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui {

class ScrollView;
class TableView;

// One key of a table's order: the data source sorts by the descriptors in turn.
struct SortDescriptor {
  std::string key;
  bool ascending = true;
  bool operator==(const SortDescriptor&) const = default;
};

// The header cell of a column: its title at an inset from the left, the sort mark at the right.
class TableHeaderCell : public Cell {
 public:
  static constexpr double kTitleInset = 4;
  static constexpr double kSortIndicatorWidth = 9;
  using Cell::Cell;
  std::string className() const override { return "TableHeaderCell"; }
  // The title's width with both insets and the mark, at the header's height.
  Size cellSize() const override;
  Rect titleRectForBounds(const Rect& bounds) const;
  Rect sortIndicatorRectForBounds(const Rect& bounds) const;
  // The title's own width in the header font.
  double titleWidth() const;
};

class TableColumn : public Object {
 public:
  explicit TableColumn(std::string identifier = {}, double width = 100);
  std::string className() const override { return "TableColumn"; }
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
  double width() const { return width_; }
  // Not below the minimum width; the table's delegate hears of a change (columnDidResize).
  void setWidth(double width);
  double minWidth() const { return minWidth_; }
  void setMinWidth(double width) { minWidth_ = width; }
  bool isEditable() const { return editable_; }
  void setEditable(bool on) { editable_ = on; }
  bool isHidden() const { return hidden_; }
  void setHidden(bool on) { hidden_ = on; }
  // The header cell shows the column's title; the data cell draws each row's value.
  const std::shared_ptr<Cell>& headerCell() const { return headerCell_; }
  void setHeaderCell(std::shared_ptr<Cell> cell) { headerCell_ = std::move(cell); }
  const std::shared_ptr<Cell>& dataCell() const { return dataCell_; }
  void setDataCell(std::shared_ptr<Cell> cell) { dataCell_ = std::move(cell); }
  TableView* tableView() const { return table_; }
  // A click on the header puts this descriptor first, or turns its order when it is first already.
  const std::optional<SortDescriptor>& sortDescriptorPrototype() const { return prototype_; }
  void setSortDescriptorPrototype(std::optional<SortDescriptor> prototype) {
    prototype_ = std::move(prototype);
  }

 private:
  friend class TableView;
  std::optional<SortDescriptor> prototype_;
  std::string identifier_;
  double width_;
  double minWidth_ = 10;
  bool editable_ = false;
  bool hidden_ = false;
  std::shared_ptr<Cell> headerCell_;
  std::shared_ptr<Cell> dataCell_;
  TableView* table_ = nullptr;
};

// Where a drop lands: on a row, or between it and the one above.
enum class TableDropOperation { On, Above };

class TableDataSource {
 public:
  virtual ~TableDataSource() = default;
  virtual std::size_t numberOfRows(const TableView&) const = 0;
  virtual PropertyValue objectValue(const TableView&, const TableColumn&, std::size_t row) const = 0;
  virtual void setObjectValue(TableView&, const PropertyValue&, const TableColumn&, std::size_t) {}
  // The table's order changed (a header click or setSortDescriptors).
  virtual void sortDescriptorsDidChange(TableView&, const std::vector<SortDescriptor>& /*old*/) {}

  // Dragging rows out (table_dragging.cpp): the rows, ascending, written into the drag's data;
  // true starts the drag.
  virtual bool writeRows(TableView&, const std::vector<std::size_t>& /*rows*/, DraggingPasteboard&) {
    return false;
  }
  // A drag released over the table at `row`, on it or above it (`row` is the row count below the
  // last row): whether it would be taken there, then taking it.
  virtual bool validateDrop(TableView&, const DraggingInfo&, std::size_t /*row*/, TableDropOperation) {
    return false;
  }
  virtual bool acceptDrop(TableView&, const DraggingInfo&, std::size_t /*row*/, TableDropOperation) {
    return false;
  }
};

class TableDelegate {
 public:
  virtual ~TableDelegate() = default;
  virtual bool shouldSelectRow(TableView&, std::size_t) { return true; }
  virtual void selectionDidChange(TableView&) {}
  // A last chance to set the cell up for one row (text colour, state, ...).
  virtual void willDisplayCell(TableView&, Cell&, const TableColumn&, std::size_t) {}
  // A person clicked the column's header (after the sort descriptors changed).
  virtual void didClickTableColumn(TableView&, TableColumn&) {}
  // The column's width changed (the program's or sizeLastColumnToFit's change).
  virtual void columnDidResize(TableView&, TableColumn&) {}
};

class TableView : public Control {
 public:
  static constexpr double kHeaderHeight = 17;
  explicit TableView(Rect frame = {});
  std::string className() const override { return "TableView"; }

  const std::vector<std::shared_ptr<TableColumn>>& tableColumns() const { return columns_; }
  void addTableColumn(std::shared_ptr<TableColumn> column);
  void removeTableColumn(const TableColumn& column);
  TableColumn* tableColumnWithIdentifier(std::string_view identifier) const;
  void setDataSource(TableDataSource* source) { dataSource_ = source; }
  TableDataSource* dataSource() const { return dataSource_; }
  void setDelegate(TableDelegate* delegate) { delegate_ = delegate; }
  TableDelegate* delegate() const { return delegate_; }
  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double height) { rowHeight_ = std::max(1.0, height); }
  Size intercellSpacing() const { return spacing_; }
  void setIntercellSpacing(Size spacing) { spacing_ = spacing; }
  bool hasHeader() const { return header_; }
  void setHasHeader(bool on) { header_ = on; }
  bool usesGrid() const { return grid_; }
  void setUsesGrid(bool on) { grid_ = on; }
  bool allowsEmptySelection() const { return allowsEmpty_; }
  void setAllowsEmptySelection(bool on) { allowsEmpty_ = on; }
  // With multiple selection a Control (or Command) click adds or removes a row, a Shift click a range.
  bool allowsMultipleSelection() const { return allowsMultiple_; }
  void setAllowsMultipleSelection(bool on) { allowsMultiple_ = on; }
  const std::vector<SortDescriptor>& sortDescriptors() const { return sortDescriptors_; }
  void setSortDescriptors(std::vector<SortDescriptor> descriptors);

  std::size_t numberOfRows() const;
  PropertyValue valueAt(const TableColumn& column, std::size_t row) const;
  // Asks the data source again; a selection past the end goes. In a scroll view the table takes
  // the height of its rows.
  void reloadData();
  // The row selected last; -1 without a selection.
  int selectedRow() const { return selected_; }
  const std::set<std::size_t>& selectedRowIndexes() const { return selection_; }
  std::size_t numberOfSelectedRows() const { return selection_.size(); }
  bool isRowSelected(std::size_t row) const { return selection_.count(row) != 0; }
  // A person's selection of one row (the delegate may refuse it); false when refused or out of range.
  bool selectRow(std::size_t row);
  // The program's selection: rows past the end are left out; `extend` keeps the rows selected now.
  void selectRowIndexes(const std::set<std::size_t>& rows, bool extend);
  void deselectAll();
  // The last visible column takes the width the others leave in the table (not below its minimum).
  void sizeLastColumnToFit();
  // Scrolls the enclosing scroll view so that the row shows.
  void scrollRowToVisible(std::size_t row);
  // Editing a text cell in place: a text cell of an editable column in a row of the table starts
  // editing with its value's text (the whole text selected when asked, else the insertion point at
  // its end) and the table takes the focus. The cell has an insertion point and a selection as a
  // field has: Left and Right move it (with Shift they extend the selection), Home and End go to the
  // ends, keys replace the selection or go in at the insertion point, Backspace and Delete take the
  // selection or the character before or after it. Return gives the text to the data source,
  // Escape drops it, Tab and Shift+Tab give it and edit the next or previous editable text cell
  // (the focus leaves the table after the last). An edit left for another cell, or by the focus,
  // gives what was typed to the data source.
  struct CellEdit {
    std::size_t column = 0;
    std::size_t row = 0;
    std::string text;
    bool allSelected = false;  // the whole text is selected
    bool changed = false;
    TextRange selection;  // in characters
  };
  // False when the cell cannot be edited (no such row, a column not editable, a button cell).
  bool editColumn(std::size_t column, std::size_t row, bool selectAll);
  const std::optional<CellEdit>& cellEdit() const { return edit_; }
  void insertCellText(std::string_view text);
  void deleteBackwardInCell();
  void deleteForwardInCell();
  // Puts the insertion point or selection of the cell being edited (kept within its text).
  void setCellSelection(TextRange range);
  // Ends the edit; with `commit` the text goes to the data source. False when none was going on.
  bool endCellEditing(bool commit);
  // Tab reaches the table as any other control.
  bool acceptsFirstResponder() const override { return isEnabled(); }
  // While a cell is edited, Tab and Shift+Tab go to the next or previous editable text cell.
  bool moveKeyFocusWithin(bool backwards) override;
  bool resignFirstResponder() override;
  void keyDown(const KeyEvent& event) override;

  // A drag of rows begins when a pressed row is dragged and the data source writes them; a drop
  // of a registered type goes to the data source at the row under it.
  void mouseDragged(const MouseEvent& event) override;
  void mouseUp(const MouseEvent& event) override;
  bool performDragOperation(const DraggingInfo& info) override;

  // The whole text of a cell that is cut off at that point, else the view's tool tip.
  std::string toolTipAt(Point local) const override;

  // Geometry in the table's flipped coordinates (rows from the top under the header).
  bool isFlipped() const override { return true; }
  Rect rectOfRow(std::size_t row) const;
  Rect rectOfColumn(std::size_t column) const;
  // Where a cell is drawn; a subclass may give a row's cell more room (a heading across the table).
  virtual Rect frameOfCellAt(std::size_t column, std::size_t row) const;
  Rect headerRectOfColumn(std::size_t column) const;
  // The row and column under a point, or nothing.
  std::optional<std::size_t> rowAtPoint(Point local) const;
  std::optional<std::size_t> columnAtPoint(Point local) const;

  void draw(Canvas& canvas, const Rect& dirty) override;
  // The column's data cell set up for the row as it is drawn: the row's value (a check box's as
  // its state), then the delegate's willDisplayCell.
  Cell& preparedCell(std::size_t column, std::size_t row);
  // Draws one row and the grid; subclasses may draw them their own way.
  virtual void drawRow(Canvas& canvas, std::size_t row, const Rect& clip);
  virtual void drawGrid(Canvas& canvas, const Rect& clip);
  void drawSortMark(Canvas& canvas, const Cell& headerCell, const Rect& header, bool ascending) const;
  void mouseDown(const MouseEvent& event) override;
  std::string dumpDetails() const override;

 private:
  // A click on a check box of an editable column gives the data source the other state.
  void toggleCheckBoxAt(std::optional<std::size_t> column, std::size_t row);
  // Space: the check boxes of the selected row's editable columns turn.
  bool toggleCheckBoxesOfSelectedRow();
  // The arrows, Home, End, Page Up and Page Down choose a row as a click on it would; false for
  // other keys or an empty table.
  bool moveSelectionByKey(int keyCode);
  ScrollView* enclosingScrollView() const;
  // The rows [first, end) that a drawing of `dirty` shows through the canvas's clip.
  std::pair<std::size_t, std::size_t> rowsShown(const Canvas& canvas, const Rect& dirty) const;
  bool isEditableTextColumn(std::size_t column) const;
  // Replaces the edit's selection with `text`, the insertion point after it.
  void replaceCellSelection(std::string_view text);
  void clickHeader(std::size_t column);
  // A Control or Shift click with multiple selection; false when the click was a plain one.
  bool extendSelection(std::size_t row, unsigned modifierFlags);
  void setSelection(std::set<std::size_t> rows, int last);

  std::vector<std::shared_ptr<TableColumn>> columns_;
  TableDataSource* dataSource_ = nullptr;
  TableDelegate* delegate_ = nullptr;
  double rowHeight_ = 17;
  Size spacing_{3, 2};
  bool header_ = true;
  bool grid_ = false;
  bool allowsEmpty_ = true;
  bool allowsMultiple_ = false;
  int selected_ = -1;
  std::set<std::size_t> selection_;
  std::vector<SortDescriptor> sortDescriptors_;
  std::optional<CellEdit> edit_;
  // Where a press on a row was, until the button goes up or a drag begins.
  std::optional<Point> pressedAt_;
};

}  // namespace orvel::ui
