/*
 * Shows the rows of a data source in columns and handles their selection, sorting, editing and
 * drawing. Values are not kept here: valueAt asks the data source each time, and committed text
 * and check box clicks go back through setObjectValue. Selection changes meet in setSelection,
 * which updates selection_ and selected_ (the row last chosen, or -1) before the delegate hears of
 * it. A cell being edited lives in edit_ until endCellEditing writes or drops it. Drawing and hit
 * testing share rectOfColumn and rectOfRow, and reloadData must follow a change in the number of
 * rows to bring size, edit and selection into line.
 */
#include "orvel/ui/table_view.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "orvel/text.h"
#include "orvel/ui/button.h"
#include "orvel/ui/canvas.h"
#include "orvel/ui/scroll_view.h"
#include "orvel/ui/text_metrics.h"
#include "orvel/ui/window.h"

namespace orvel::ui {

double TableHeaderCell::titleWidth() const { return std::ceil(measureText(title(), font()).width); }

// Three insets: before the title, between title and sort mark, and after the mark. The mark's room
// is counted even when none is drawn, so sorting does not change the size.
Size TableHeaderCell::cellSize() const {
  return {2 * kTitleInset + titleWidth() + kTitleInset + kSortIndicatorWidth, TableView::kHeaderHeight};
}

Rect TableHeaderCell::titleRectForBounds(const Rect& bounds) const {
  const double width = bounds.width() - 3 * kTitleInset - kSortIndicatorWidth;
  // Takes off the same three insets and the mark as cellSize; in a column too narrow for them the
  // title gets width 0 rather than a negative one.
  return {bounds.x() + kTitleInset, bounds.y(), std::max(0.0, width), bounds.height()};
}

Rect TableHeaderCell::sortIndicatorRectForBounds(const Rect& bounds) const {
  return {bounds.maxX() - kTitleInset - kSortIndicatorWidth, bounds.midY() - 4, kSortIndicatorWidth, 8};
}

TableColumn::TableColumn(std::string identifier, double width)
    : identifier_(std::move(identifier)),
      width_(width),
      headerCell_(std::make_shared<TableHeaderCell>()),
      dataCell_(std::make_shared<Cell>()) {
  defineProperty(
      "title", [this] { return PropertyValue(headerCell_->title()); },
      [this](const PropertyValue& v) { headerCell_->setTitle(v.toString()); });
}

void TableColumn::setWidth(double width) {
  // The minimum is applied before the comparison, so narrowing a column already at its minimum
  // neither redraws nor tells the delegate.
  const double wanted = std::max(minWidth_, width);
  if (wanted == width_) return;
  width_ = wanted;
  if (table_) {
    table_->setNeedsDisplay();
    if (table_->delegate()) table_->delegate()->columnDidResize(*table_, *this);
  }
}

TableView::TableView(Rect frame) : Control(frame) {
  defineProperty(
      "selectedIndex", [this] { return PropertyValue(selected_); },
      [this](const PropertyValue& v) {
        // A negative or unconvertible value asks for no selection, which deselectAll grants only
        // if an empty selection is allowed.
        const auto row = v.toInt().value_or(-1);
        if (row < 0)
          deselectAll();
        else
          selectRow(static_cast<std::size_t>(row));
      });
}

void TableView::addTableColumn(std::shared_ptr<TableColumn> column) {
  if (!column) return;
  column->table_ = this;
  columns_.push_back(std::move(column));
}

void TableView::removeTableColumn(const TableColumn& column) {
  std::erase_if(columns_, [&](const auto& c) { return c.get() == &column; });
}

TableColumn* TableView::tableColumnWithIdentifier(std::string_view identifier) const {
  for (const auto& c : columns_) {
    if (c->identifier() == identifier) return c.get();
  }
  return nullptr;
}

std::size_t TableView::numberOfRows() const { return dataSource_ ? dataSource_->numberOfRows(*this) : 0; }

// A row past the end gives an empty value, without the data source being asked for a row it does
// not have.
PropertyValue TableView::valueAt(const TableColumn& column, std::size_t row) const {
  if (!dataSource_ || row >= numberOfRows()) return {};
  return dataSource_->objectValue(*this, column, row);
}

void TableView::reloadData() {
  const std::size_t rows = numberOfRows();
  // In a scroll view the table is as tall as its rows, and at least as tall as what shows of it.
  if (View* clip = superview(); clip && dynamic_cast<ScrollView*>(clip->superview())) {
    const double height =
        (header_ ? kHeaderHeight : 0) + static_cast<double>(rows) * (rowHeight_ + spacing_.height);
    // With no header, 5 rows of pitch 19 need 95; in a clip 200 tall the table still becomes 200,
    // so a click below the rows reaches it.
    setFrameSize({frame().width(), std::max(clip->bounds().height(), height)});
  }
  // An edit whose row is gone is dropped without being written, since there is no longer a cell to
  // take it.
  if (edit_ && edit_->row >= rows) edit_.reset();
  if (!selection_.empty() && *selection_.rbegin() >= rows) {
    // The set is ordered, so everything before lower_bound(rows) still exists. With 2, 5 and 8
    // selected and 6 rows left, 2 and 5 stay; if selected_ was 8, it becomes 5.
    std::set<std::size_t> kept(selection_.begin(), selection_.lower_bound(rows));
    const int last = selected_ >= 0 && static_cast<std::size_t>(selected_) < rows
                         ? selected_
                         : (kept.empty() ? -1 : static_cast<int>(*kept.rbegin()));
    setSelection(std::move(kept), last);
  }
  setNeedsDisplay();
}

// Does nothing if neither the set nor the last row changes, so repeated selections do not notify
// again. The bound value and the delegate come after both members are updated, so what they read
// from the table is the new selection.
void TableView::setSelection(std::set<std::size_t> rows, int last) {
  if (rows == selection_ && last == selected_) return;
  selection_ = std::move(rows);
  changeMember("selectedIndex", selected_, last);
  pushBoundValue("selectedIndex", PropertyValue(selected_));
  setNeedsDisplay();
  if (delegate_) delegate_->selectionDidChange(*this);
}

void TableView::selectRowIndexes(const std::set<std::size_t>& rows, bool extend) {
  std::set<std::size_t> chosen(rows.begin(), rows.lower_bound(numberOfRows()));
  // The last row is the highest valid one given. When extending with no valid row, the present one
  // stays; otherwise it becomes -1. Rows past the end are cut off: of 3 and 12 in a table of 10,
  // only 3 is taken. The delegate is not asked about single rows here.
  int last = chosen.empty() ? (extend ? selected_ : -1) : static_cast<int>(*chosen.rbegin());
  if (extend) chosen.insert(selection_.begin(), selection_.end());
  setSelection(std::move(chosen), last);
}

void TableView::setSortDescriptors(std::vector<SortDescriptor> descriptors) {
  if (descriptors == sortDescriptors_) return;
  // The new order is in place before the data source is told, so it can read the new descriptors
  // from the table and compare them with the old ones passed to it.
  const std::vector<SortDescriptor> old = std::exchange(sortDescriptors_, std::move(descriptors));
  setNeedsDisplay();
  if (dataSource_) dataSource_->sortDescriptorsDidChange(*this, old);
}

void TableView::clickHeader(std::size_t column) {
  TableColumn& clicked = *columns_[column];
  if (const auto& prototype = clicked.sortDescriptorPrototype()) {
    std::vector<SortDescriptor> descriptors = sortDescriptors_;
    // A click on the leading key reverses it; any other key moves to the front in its prototype's
    // direction, and the rest stay as lesser keys. From name, date, a click on date gives date,
    // name. The erase keeps a key from appearing twice.
    if (!descriptors.empty() && descriptors.front().key == prototype->key) {
      descriptors.front().ascending = !descriptors.front().ascending;
    } else {
      std::erase_if(descriptors, [&](const SortDescriptor& d) { return d.key == prototype->key; });
      descriptors.insert(descriptors.begin(), *prototype);
    }
    setSortDescriptors(std::move(descriptors));
  }
  if (delegate_) delegate_->didClickTableColumn(*this, clicked);
}

// True means the click has been dealt with, even if nothing changed; false leaves it to the caller
// as a plain click, which selects the row alone.
bool TableView::extendSelection(std::size_t row, unsigned modifierFlags) {
  if (!allowsMultiple_ || selection_.empty()) return false;
  if (modifierFlags & (ControlKeyMask | CommandKeyMask)) {
    std::set<std::size_t> rows = selection_;
    // Erasing doubles as the test: 0 means the row was not selected and is to be added, otherwise
    // it has just been taken out of the copy.
    if (rows.erase(row) == 0) {
      if (delegate_ && !delegate_->shouldSelectRow(*this, row)) return true;
      rows.insert(row);
      setSelection(std::move(rows), static_cast<int>(row));
    } else if (!rows.empty() || allowsEmpty_) {
      // The last row is taken before the set is handed over.
      const int last = rows.empty() ? -1 : static_cast<int>(*rows.rbegin());
      setSelection(std::move(rows), last);
    }
    return true;
  }
  if (modifierFlags & ShiftKeyMask) {
    // The range runs from the last chosen row and is added to the selection, so it never shrinks
    // it. From row 2, Shift on 5 selects 2 to 5 and makes 5 the anchor; Shift on 3 then adds 3 to
    // 5 and changes no more than the anchor. Rows the delegate refuses are left out.
    const std::size_t anchor = selected_ >= 0 ? static_cast<std::size_t>(selected_) : row;
    std::set<std::size_t> rows = selection_;
    for (std::size_t r = std::min(anchor, row); r <= std::max(anchor, row); ++r) {
      if (!delegate_ || delegate_->shouldSelectRow(*this, r)) rows.insert(r);
    }
    setSelection(std::move(rows), static_cast<int>(row));
    return true;
  }
  return false;
}

// Gives the last visible column what the others leave. In 300 with spacing 3, columns of 100 and
// 80 take 103 and 83, so the last gets 300 - 186 - 3 = 111. setWidth still applies the minimum, so
// the columns may run past the edge.
void TableView::sizeLastColumnToFit() {
  const auto last =
      std::find_if(columns_.rbegin(), columns_.rend(), [](const auto& c) { return !c->isHidden(); });
  if (last == columns_.rend()) return;
  double others = 0;
  for (const auto& c : columns_) {
    if (c != *last && !c->isHidden()) others += c->width() + spacing_.width;
  }
  (*last)->setWidth(bounds().width() - others - spacing_.width);
}

ScrollView* TableView::enclosingScrollView() const {
  ScrollView* scroll = nullptr;
  for (View* up = superview(); up && !scroll; up = up->superview()) scroll = dynamic_cast<ScrollView*>(up);
  return scroll;
}

// Scrolls no further than needed: a row above the visible part is put at its top, one below at its
// bottom. With 100 visible, a row ending at 140 scrolls to 40.
void TableView::scrollRowToVisible(std::size_t row) {
  ScrollView* scroll = enclosingScrollView();
  if (!scroll || row >= numberOfRows()) return;
  const Rect visible = scroll->documentVisibleRect();
  const Rect wanted = rectOfRow(row);
  if (wanted.y() < visible.y()) {
    scroll->scrollToPoint({visible.x(), wanted.y()});
  } else if (wanted.maxY() > visible.maxY()) {
    scroll->scrollToPoint({visible.x(), wanted.maxY() - visible.height()});
  }
}

std::string TableView::toolTipAt(Point local) const {
  const auto row = rowAtPoint(local);
  const auto column = columnAtPoint(local);
  if (row && column) {
    const TableColumn& shown = *columns_[*column];
    const Cell& cell = *shown.dataCell();
    if (cell.type() == CellType::Text && !cell.isButton()) {
      const std::string text = valueAt(shown, *row).toString();
      const double room = frameOfCellAt(*column, *row).width() - 4;
      // Only text too wide for its cell is offered as a tip; whatever fits gets the view's own
      // tip.
      if (!text.empty() && measureText(text, cell.font()).width > room) return text;
    }
  }
  return View::toolTipAt(local);
}

bool TableView::isEditableTextColumn(std::size_t column) const {
  if (column >= columns_.size()) return false;
  const TableColumn& c = *columns_[column];
  return c.isEditable() && !c.isHidden() && !c.dataCell()->isButton() &&
         c.dataCell()->type() == CellType::Text;
}

bool TableView::editColumn(std::size_t column, std::size_t row, bool selectAll) {
  if (row >= numberOfRows() || !isEditableTextColumn(column)) return false;
  // What was typed in another cell goes first; the data source may then have fewer rows.
  endCellEditing(true);
  if (row >= numberOfRows()) return false;
  std::string text = valueAt(*columns_[column], row).toString();
  // Ranges count characters, not bytes. With selectAll the whole text is marked, so typing
  // replaces it; otherwise the insertion point is at its end.
  const std::size_t count = characterCount(text);
  edit_ = CellEdit{column,    row,   std::move(text),
                   selectAll, false, selectAll ? TextRange{0, count} : TextRange{count, 0}};
  if (Window* shown = window(); shown && shown->firstResponder() != this) shown->makeFirstResponder(this);
  scrollRowToVisible(row);
  setNeedsDisplay();
  return true;
}

void TableView::setCellSelection(TextRange range) {
  if (!edit_) return;
  const std::size_t count = characterCount(edit_->text);
  // The location is limited first, so count - location can't wrap below zero. In a text of 5
  // characters, {3, 10} becomes {3, 2}.
  range.location = std::min(range.location, count);
  range.length = std::min(range.length, count - range.location);
  edit_->selection = range;
  edit_->allSelected = count > 0 && range.length == count;
  setNeedsDisplay();
}

// Needs an edit in progress; the callers check for one. Insertion and both deletions come through
// here, so this is where the edit is marked as changed, without which endCellEditing writes
// nothing.
void TableView::replaceCellSelection(std::string_view text) {
  std::string& edited = edit_->text;
  const TextRange range = edit_->selection;
  // Character positions are turned into byte offsets for replace. If the second of three
  // characters takes two bytes and the others one, the range {1, 1} covers bytes 1 to 3.
  const std::size_t from = orvel::text::characterOffset(edited, range.location);
  const std::size_t to =
      from + orvel::text::characterOffset(std::string_view(edited).substr(from), range.length);
  edited.replace(from, to - from, text);
  edit_->selection = {range.location + characterCount(text), 0};
  edit_->allSelected = false;
  edit_->changed = true;
  setNeedsDisplay();
}

void TableView::insertCellText(std::string_view text) {
  if (edit_) replaceCellSelection(text);
}

void TableView::deleteBackwardInCell() {
  if (!edit_) return;
  if (edit_->selection.length == 0) {
    // At the very start there is nothing to delete, and returning here leaves the edit unmarked.
    // Elsewhere the character before the insertion point is selected and then replaced by nothing.
    if (edit_->selection.location == 0) return;
    edit_->selection = {edit_->selection.location - 1, 1};
  }
  replaceCellSelection({});
}

void TableView::deleteForwardInCell() {
  if (!edit_) return;
  if (edit_->selection.length == 0) {
    if (edit_->selection.location >= characterCount(edit_->text)) return;
    edit_->selection.length = 1;
  }
  replaceCellSelection({});
}

bool TableView::endCellEditing(bool commit) {
  if (!edit_) return false;
  // The edit is taken out of the table before the data source is called, so a reload or another
  // endCellEditing from within setObjectValue finds none and can't write it twice. The text is
  // written only if it was changed and its cell still exists.
  const CellEdit ended = *std::exchange(edit_, std::nullopt);
  setNeedsDisplay();
  if (commit && ended.changed && dataSource_ && ended.column < columns_.size() && ended.row < numberOfRows())
    dataSource_->setObjectValue(*this, PropertyValue(ended.text), *columns_[ended.column], ended.row);
  return true;
}

// False means there was no edit or no further cell to go to; in the second case the edit has still
// been committed and closed.
bool TableView::moveKeyFocusWithin(bool backwards) {
  if (!edit_) return false;
  // The editable text cells in reading order: along the row, then the next row.
  const std::size_t columns = columns_.size();
  // Cells are numbered through the rows: with 3 columns, row 1 column 2 is place 5, and the next,
  // 6, is row 2 column 0. The place is worked out before the edit ends, since endCellEditing
  // clears it.
  std::size_t place = edit_->row * columns + edit_->column;
  const std::size_t places = numberOfRows() * columns;
  endCellEditing(true);
  // Going back, the test comes before the decrement, so place 0 is still visited and the unsigned
  // count is never used below zero.
  while (backwards ? place-- > 0 : ++place < places) {
    const std::size_t row = place / columns, column = place % columns;
    // The commit may have removed rows since places was counted, so the row is checked again.
    if (isEditableTextColumn(column) && row < numberOfRows()) {
      // A row the delegate refuses is passed over, unless it is already part of the selection.
      if (selectRow(row) || isRowSelected(row)) return editColumn(column, row, true);
    }
  }
  return false;
}

bool TableView::resignFirstResponder() {
  // Losing the key focus commits what was typed rather than dropping it.
  endCellEditing(true);
  return true;
}

bool TableView::toggleCheckBoxesOfSelectedRow() {
  if (selected_ < 0 || !dataSource_) return false;
  const auto row = static_cast<std::size_t>(selected_);
  bool toggled = false;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const TableColumn& c = *columns_[i];
    if (c.isHidden() || !c.isEditable() || !c.dataCell()->isButton() ||
        c.dataCell()->buttonType() != ButtonType::CheckBox)
      continue;
    toggleCheckBoxAt(i, row);
    toggled = true;
  }
  // One action is sent however many boxes changed. If none did, false lets keyDown treat the space
  // as any other key.
  if (toggled) {
    setNeedsDisplay();
    sendAction();
  }
  return toggled;
}

// True means the key was used, even when the selection stays, as with the down arrow on the last
// row; false passes it on to the control.
bool TableView::moveSelectionByKey(int keyCode) {
  const bool down = keyCode == kKeyCodeDownArrow || keyCode == kKeyCodePageDown || keyCode == kKeyCodeEnd;
  const bool up = keyCode == kKeyCodeUpArrow || keyCode == kKeyCodePageUp || keyCode == kKeyCodeHome;
  const auto rows = static_cast<std::ptrdiff_t>(numberOfRows());
  if ((!down && !up) || rows == 0) return false;
  const std::ptrdiff_t step = down ? 1 : -1;
  // Without a selection the keys start before the first row, or after the last going up.
  const std::ptrdiff_t from = selected_ >= 0 ? selected_ : (down ? -1 : rows);
  const ScrollView* scroll = enclosingScrollView();
  const double shown = scroll ? scroll->documentVisibleRect().height() : bounds().height();
  // A page keeps one row of the last in view, as the scroll view's page keeps a line.
  const auto page =
      static_cast<std::ptrdiff_t>(std::max(2.0, std::floor(shown / (rowHeight_ + spacing_.height))) - 1);
  // An arrow moves one row, a page key by page. With 100 shown and a pitch of 19, 5 whole rows fit
  // and a page is 4; the minimum of 2 above makes it at least 1 in a very low view.
  std::ptrdiff_t target = from + step;
  if (keyCode == kKeyCodePageDown || keyCode == kKeyCodePageUp) target = from + step * page;
  if (keyCode == kKeyCodeHome) target = 0;
  if (keyCode == kKeyCodeEnd) target = rows - 1;
  target = std::clamp<std::ptrdiff_t>(target, 0, rows - 1);
  // A row the delegate refuses is passed over in the key's direction, else on the way back.
  const auto takes = [&](std::ptrdiff_t row) {
    // The current row is accepted without asking, so a target that is already selected ends the
    // search at once.
    return row == selected_ || !delegate_ || delegate_->shouldSelectRow(*this, static_cast<std::size_t>(row));
  };
  std::ptrdiff_t chosen = target;
  while (chosen >= 0 && chosen < rows && !takes(chosen)) chosen += step;
  // Nothing was accepted up to the end of the table, so the search turns back from the target
  // towards the starting row and stops there at the latest. If End aims at row 9 of 10 and it is
  // refused, 8 is tried next, then 7.
  if (chosen < 0 || chosen >= rows) {
    chosen = target - step;
    while (chosen != from && !takes(chosen)) chosen -= step;
  }
  if (chosen == from) return true;
  const auto row = static_cast<std::size_t>(chosen);
  scrollRowToVisible(row);
  // Told as a click on the row tells it: the selection's change, then the action.
  if (selectRow(row)) sendAction();
  return true;
}

void TableView::keyDown(const KeyEvent& event) {
  const bool shift = event.modifierFlags & ShiftKeyMask;
  const bool command = event.modifierFlags & (ControlKeyMask | CommandKeyMask | AlternateKeyMask);
  // Without an edit the keys act on rows. Space comes first, so that it toggles check boxes where
  // the selected row has editable ones.
  if (!edit_) {
    if (event.characters == " " && !command && toggleCheckBoxesOfSelectedRow()) return;
    if (!command && moveSelectionByKey(event.keyCode)) return;
    Control::keyDown(event);
    return;
  }
  // Read before any branch changes the edit. No anchor is kept for the selection, so Shift with
  // either arrow enlarges it on that arrow's side.
  const TextRange selection = edit_->selection;
  const std::size_t count = characterCount(edit_->text);
  const std::size_t start = selection.location, end = selection.end();
  // Return ends the edit and commits it, Escape below ends it without writing; neither moves to
  // another cell.
  if (event.keyCode == kKeyCodeReturn || event.keyCode == kKeyCodeKeypadEnter || event.characters == "\r") {
    endCellEditing(true);
  } else if (event.keyCode == kKeyCodeEscape || event.characters == "\x1b") {
    endCellEditing(false);
  } else if (event.keyCode == kKeyCodeDeleteForward) {
    deleteForwardInCell();
  } else if (event.characters == "\x7f" || event.characters == "\b") {
    deleteBackwardInCell();
  } else if (event.keyCode == kKeyCodeLeftArrow) {
    // With Shift the selection grows to the left; without, a selection collapses to its start.
    if (shift)
      setCellSelection(start > 0 ? TextRange{start - 1, selection.length + 1} : selection);
    else
      setCellSelection({selection.length > 0 ? start : (start > 0 ? start - 1 : 0), 0});
  } else if (event.keyCode == kKeyCodeRightArrow) {
    if (shift)
      setCellSelection({start, std::min(selection.length + 1, count - start)});
    else
      setCellSelection({selection.length > 0 ? end : std::min(end + 1, count), 0});
  } else if (event.keyCode == kKeyCodeHome) {
    // With Shift the end of the selection stays and its start goes to 0: {3, 2} becomes {0, 5}.
    setCellSelection(shift ? TextRange{0, end} : TextRange{0, 0});
  } else if (event.keyCode == kKeyCodeEnd) {
    setCellSelection(shift ? TextRange{start, count - start} : TextRange{count, 0});
  } else if (!event.characters.empty() && static_cast<unsigned char>(event.characters[0]) >= 0x20 &&
             !command) {
    // The first byte was compared as unsigned, so characters beyond ASCII count as text and not as
    // control codes. With Control, Command or Alternate held the key is not typed.
    insertCellText(event.characters);
  } else {
    Control::keyDown(event);
  }
}

bool TableView::selectRow(std::size_t row) {
  if (row >= numberOfRows()) return false;
  // A row that is already the whole selection succeeds without asking the delegate. If it is one
  // of several, it goes on and becomes the only one.
  if (static_cast<int>(row) == selected_ && selection_.size() == 1) return true;
  if (delegate_ && !delegate_->shouldSelectRow(*this, row)) return false;
  setSelection({row}, static_cast<int>(row));
  return true;
}

void TableView::deselectAll() {
  if (selection_.empty() || !allowsEmpty_) return;
  setSelection({}, -1);
}

// Each visible column is as wide as its width plus the spacing, a hidden one has no width. With
// widths 100, 50 (hidden) and 80 and spacing 3, column 2 starts at 103 and is 83 wide. An index
// past the end gives an empty strip after the last column.
Rect TableView::rectOfColumn(std::size_t column) const {
  double x = 0;
  for (std::size_t i = 0; i < column && i < columns_.size(); ++i) {
    if (!columns_[i]->isHidden()) x += columns_[i]->width() + spacing_.width;
  }
  const double w = column < columns_.size() && !columns_[column]->isHidden()
                       ? columns_[column]->width() + spacing_.width
                       : 0;
  const double top = header_ ? kHeaderHeight : 0;
  return {x, top, w, std::max(0.0, bounds().height() - top)};
}

// The row is not checked against the number of rows. The spacing belongs to the row, so
// neighbouring rows touch and leave no gap that a click could fall into.
Rect TableView::rectOfRow(std::size_t row) const {
  const double top = header_ ? kHeaderHeight : 0;
  return {0, top + row * (rowHeight_ + spacing_.height), bounds().width(), rowHeight_ + spacing_.height};
}

Rect TableView::frameOfCellAt(std::size_t column, std::size_t row) const {
  const Rect c = rectOfColumn(column);
  const Rect r = rectOfRow(row);
  // The spacing is shared on both sides of each cell.
  return {c.x() + spacing_.width / 2, r.y() + spacing_.height / 2, std::max(0.0, c.width() - spacing_.width),
          rowHeight_};
}

Rect TableView::headerRectOfColumn(std::size_t column) const {
  const Rect c = rectOfColumn(column);
  return {c.x(), 0, c.width(), header_ ? kHeaderHeight : 0};
}

std::optional<std::size_t> TableView::rowAtPoint(Point local) const {
  const double top = header_ ? kHeaderHeight : 0;
  // Points above the rows are turned away before the cast, as a negative number can't be converted
  // to an unsigned index.
  if (local.y < top) return std::nullopt;
  const auto row = static_cast<std::size_t>((local.y - top) / (rowHeight_ + spacing_.height));
  if (row >= numberOfRows()) return std::nullopt;
  return row;
}

std::optional<std::size_t> TableView::columnAtPoint(Point local) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i]->isHidden()) continue;
    const Rect c = rectOfColumn(i);
    // The right edge is excluded, so a point on the border belongs to the next column alone.
    if (local.x >= c.x() && local.x < c.maxX()) return i;
  }
  return std::nullopt;
}

// Order matters: the rows go over the white ground, the grid over the rows, and the header last,
// so that it covers what reaches into its strip.
void TableView::draw(Canvas& canvas, const Rect& dirty) {
  canvas.setFillColor(Color::white());
  canvas.fillRect(bounds());
  const auto [first, end] = rowsShown(canvas, dirty);
  for (std::size_t row = first; row < end; ++row) drawRow(canvas, row, dirty);
  if (grid_) drawGrid(canvas, dirty);
  if (header_) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i]->isHidden()) continue;
      const Rect h = headerRectOfColumn(i);
      canvas.setFillColor({0.95, 0.95, 0.95, 1});
      canvas.fillRect(h);
      canvas.setStrokeColor({0.75, 0.75, 0.75, 1});
      canvas.strokeRect(insetBy(h, 0.5, 0.5));
      columns_[i]->headerCell()->draw(canvas, h);
      // Only the leading sort key gets a mark, on the visible columns whose prototype has that
      // key; lesser keys are not shown.
      if (!sortDescriptors_.empty() && columns_[i]->sortDescriptorPrototype() &&
          columns_[i]->sortDescriptorPrototype()->key == sortDescriptors_.front().key) {
        drawSortMark(canvas, *columns_[i]->headerCell(), h, sortDescriptors_.front().ascending);
      }
    }
  }
}

void TableView::drawSortMark(Canvas& canvas, const Cell& headerCell, const Rect& header,
                             bool ascending) const {
  const auto* cell = dynamic_cast<const TableHeaderCell*>(&headerCell);
  const Rect mark =
      cell ? cell->sortIndicatorRectForBounds(header) : Rect{header.maxX() - 13, header.midY() - 4, 9, 8};
  // Flipped: an ascending order points up (the small end on top).
  const double tip = ascending ? mark.y() : mark.maxY();
  const double base = ascending ? mark.maxY() : mark.y();
  canvas.setFillColor({0.35, 0.35, 0.35, 1});
  canvas.fill(Path().moveTo({mark.x(), base}).lineTo({mark.maxX(), base}).lineTo({mark.midX(), tip}).close());
}

void TableView::drawRow(Canvas& canvas, std::size_t row, const Rect&) {
  if (isRowSelected(row)) {
    canvas.setFillColor({0.75, 0.83, 0.97, 1});
    canvas.fillRect(rectOfRow(row));
  }
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i]->isHidden()) continue;
    // One cell object serves all rows of its column, so it has to be filled for this row right
    // before it is drawn.
    Cell& cell = preparedCell(i, row);
    const Rect frame = frameOfCellAt(i, row);
    if (edit_ && edit_->row == row && edit_->column == i) {
      // The cell being edited shows what is typed on white, framed, with its selection marked or
      // its insertion point drawn (left-aligned text, as a cell being edited shows it).
      canvas.setFillColor(Color::white());
      canvas.fillRect(frame);
      canvas.setStrokeColor({0.3, 0.45, 0.75, 1});
      canvas.strokeRect(insetBy(frame, 0.5, 0.5));
      // Replaces the value from the data source that preparedCell put in, as the typed text has
      // not been written yet.
      cell.setObjectValue(PropertyValue(edit_->text));
      const Rect text = cell.textRectForFrame(frame);
      // Gives the x of a position by measuring the text before it, which is why the text must be
      // drawn left-aligned to match the marks.
      const auto xAt = [&](std::size_t characters) {
        const std::string_view before(edit_->text.data(),
                                      orvel::text::characterOffset(edit_->text, characters));
        return text.x() + measureText(std::string(before), cell.font()).width;
      };
      const double from = xAt(edit_->selection.location);
      if (edit_->selection.length > 0) {
        canvas.setFillColor({0.75, 0.83, 0.97, 1});
        canvas.fillRect({from, text.y(), xAt(edit_->selection.end()) - from, text.height()});
      } else {
        canvas.setStrokeColor(Color::black());
        canvas.setLineWidth(1);
        canvas.stroke(
            Path().moveTo({std::floor(from) + 0.5, text.y()}).lineTo({std::floor(from) + 0.5, text.maxY()}));
      }
      const TextAlignment kept = cell.alignment();
      cell.setAlignment(TextAlignment::Left);
      cell.draw(canvas, frame);
      // The cell draws the other rows too, so its own alignment is put back.
      cell.setAlignment(kept);
      continue;
    }
    cell.draw(canvas, frame);
  }
}

Cell& TableView::preparedCell(std::size_t column, std::size_t row) {
  const TableColumn& shown = *columns_.at(column);
  Cell& cell = *shown.dataCell();
  cell.setObjectValue(valueAt(shown, row));
  // A check box or radio cell shows its value as its state, the value a click on it changes.
  if (cell.isChoiceButton()) cell.setState(cell.objectValue().toBool() ? OnState : OffState);
  // The delegate comes last, so its changes to value or state are the ones drawn.
  if (delegate_) delegate_->willDisplayCell(*this, cell, shown, row);
  return cell;
}

std::pair<std::size_t, std::size_t> TableView::rowsShown(const Canvas& canvas, const Rect& dirty) const {
  // Only the rows in sight: a long table in a scroll view is clipped to a few, and its drawing
  // (each key that moves the selection) does not grow with its length. The table is flipped: rows
  // go down from the header.
  const Rect shown = intersection(dirty, canvas.clipBounds());
  const double pitch = rowHeight_ + spacing_.height, top = header_ ? kHeaderHeight : 0;
  const std::size_t rows = numberOfRows();
  const auto rowAt = [&](double y) {
    return std::min(rows, static_cast<std::size_t>(std::max(0.0, std::floor((y - top) / pitch))));
  };
  // The second index is one past the last row. With top 20 and pitch 20, y from 50 to 90 gives 1
  // and 3, so rows 1 to 3 are drawn and the end is 4. A y within the header counts as row 0, and
  // both ends stop at the number of rows.
  return {rowAt(shown.y()), std::min(rows, rowAt(shown.maxY()) + 1)};
}

void TableView::drawGrid(Canvas& canvas, const Rect& dirty) {
  canvas.setStrokeColor({0.85, 0.85, 0.85, 1});
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const Rect c = rectOfColumn(i);
    // The line runs half a unit inside the column's right edge. A hidden column has no width, so
    // its line falls on that of the column before it.
    canvas.stroke(Path().moveTo({c.maxX() - 0.5, c.y()}).lineTo({c.maxX() - 0.5, c.maxY()}));
  }
  const auto [first, end] = rowsShown(canvas, dirty);
  for (std::size_t row = first; row < end; ++row) {
    const Rect r = rectOfRow(row);
    canvas.stroke(Path().moveTo({0, r.maxY() - 0.5}).lineTo({r.maxX(), r.maxY() - 0.5}));
  }
}

void TableView::mouseDown(const MouseEvent& event) {
  if (!isEnabled()) return;
  const Point local = convertPointFromView(event.locationInWindow, nullptr);
  if (header_ && local.y < kHeaderHeight) {
    if (const auto column = columnAtPoint(local)) clickHeader(*column);
    return;
  }
  const auto row = rowAtPoint(local);
  if (row) {
    // With a modifier the click only changes the selection: no box is toggled, and pressedAt_ is
    // not set, so this press does not start a drag.
    if (extendSelection(*row, event.modifierFlags)) {
      sendAction();
      return;
    }
    if (!selectRow(*row)) return;
    // Set only once the row is selected; mouseDragged measures the distance from here.
    pressedAt_ = local;
    // The box changes before the action is sent, so a target that reads the data source finds the
    // new value.
    toggleCheckBoxAt(columnAtPoint(local), *row);
    sendAction();
  } else {
    deselectAll();
  }
}

// Shared by clicks and the space key. The new value goes to the data source only; the cell takes
// it up when preparedCell next fills it. Columns that are not editable or hold no check box are
// left alone.
void TableView::toggleCheckBoxAt(std::optional<std::size_t> column, std::size_t row) {
  if (!column || !dataSource_) return;
  const TableColumn& clicked = *columns_[*column];
  const Cell& cell = *clicked.dataCell();
  if (!clicked.isEditable() || !cell.isButton() || cell.buttonType() != ButtonType::CheckBox) return;
  dataSource_->setObjectValue(*this, PropertyValue(!valueAt(clicked, row).toBool()), clicked, row);
}

std::string TableView::dumpDetails() const {
  std::string out = "columns=(";
  for (std::size_t i = 0; i < columns_.size(); ++i)
    out += (i ? ", \"" : "\"") + columns_[i]->headerCell()->title() + "\"";
  out += ") rows=" + std::to_string(numberOfRows()) + " selected=" + std::to_string(selected_);
  if (selection_.size() > 1) {
    out += " selection=(";
    for (const std::size_t row : selection_)
      out += (row == *selection_.begin() ? "" : ", ") + std::to_string(row);
    out += ")";
  }
  // At most 50 rows are listed, to keep the dump of a long table short; hidden columns are
  // included.
  for (std::size_t row = 0; row < numberOfRows() && row < 50; ++row) {
    out += " [";
    for (std::size_t i = 0; i < columns_.size(); ++i)
      out += (i ? " | " : "") + valueAt(*columns_[i], row).toString();
    out += "]";
  }
  return out;
}

}  // namespace orvel::ui
