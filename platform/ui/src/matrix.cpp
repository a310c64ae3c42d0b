/*
 * Lays out cells in a grid and handles their selection by mouse, arrow keys and properties. The
 * cells lie row by row in one list, and rows, columns and frames are worked out from an index and
 * the column count. The selection is an index too; a value past the end means none. selectCell
 * changes it and announces both selection properties, while clickCell adds what a user's click
 * needs: toggling, bound values and the action. Form is a matrix whose entries are FormCell
 * objects.
 */
#include "orvel/ui/matrix.h"

#include <algorithm>
#include <cmath>

namespace orvel::ui {

Matrix::Matrix(Rect frame) : Control(frame) {
  defineProperty(
      "selectedTag", [this] { return PropertyValue(selectedTag()); },
      [this](const PropertyValue& v) { selectCellWithTag(static_cast<int>(v.toInt().value_or(0))); });
  defineProperty(
      "selectedIndex", [this] { return PropertyValue(selectedRow()); },
      [this](const PropertyValue& v) {
        const auto i = v.toInt().value_or(-1);
        if (i >= 0 && std::size_t(i) < cells_.size()) selectCell(*cells_[std::size_t(i)]);
      });
}

void Matrix::addCell(std::shared_ptr<Cell> cell) {
  if (!cell) return;
  cells_.push_back(std::move(cell));
  // Rounds up so that a part-filled last row counts: 5 cells in 2 columns give (5 + 1) / 2 = 3
  // rows.
  rows_ = (cells_.size() + columns_ - 1) / columns_;
  // With nothing selected, a radio matrix adopts a cell that arrives already switched on.
  if (mode_ == MatrixMode::Radio && selected_ >= cells_.size() && cells_.back()->state() != 0) {
    selected_ = cells_.size() - 1;
  }
}

void Matrix::setColumns(std::size_t columns) {
  // At least one column, because row numbers are found by dividing by this count.
  columns_ = std::max<std::size_t>(1, columns);
  rows_ = (cells_.size() + columns_ - 1) / columns_;
}

void Matrix::removeRow(std::size_t row) {
  if (row >= rows_) return;
  const std::size_t first = row * columns_;
  const std::size_t last = std::min(first + columns_, cells_.size());
  willChangeValueForKey("selectedTag");
  willChangeValueForKey("selectedIndex");
  // Keeps the same cell selected as the list closes up. With 5 cells in 2 columns, removing row 0
  // moves selection 3 to 1; a selection inside the row is cleared.
  if (selected_ < cells_.size()) {
    if (selected_ >= last)
      selected_ -= last - first;
    else if (selected_ >= first)
      selected_ = static_cast<std::size_t>(-1);
  }
  cells_.erase(cells_.begin() + static_cast<std::ptrdiff_t>(first),
               cells_.begin() + static_cast<std::ptrdiff_t>(last));
  rows_ = (cells_.size() + columns_ - 1) / columns_;
  didChangeValueForKey("selectedIndex");
  didChangeValueForKey("selectedTag");
}

Cell* Matrix::cellAt(std::size_t row, std::size_t column) const {
  const std::size_t index = row * columns_ + column;
  // Without the column test, column 2 of a two-column matrix would reach into the next row.
  return column < columns_ && index < cells_.size() ? cells_[index].get() : nullptr;
}

Cell* Matrix::cellWithTag(int tag) const {
  for (const auto& cell : cells_) {
    if (cell->tag() == tag) return cell.get();
  }
  return nullptr;
}

Rect Matrix::cellFrameAt(std::size_t row, std::size_t column) const {
  const double x = column * (cellSize_.width + spacing_.width);
  const double top = row * (cellSize_.height + spacing_.height);
  // Row 0 is at the top either way. Unflipped, with height 100, cells 20 high and spacing 4, row 1
  // has top 24 and y = 100 - 24 - 20 = 56.
  const double y = isFlipped() ? top : bounds().height() - top - cellSize_.height;
  return {x, y, cellSize_.width, cellSize_.height};
}

// Gives 0 when nothing is selected, the same as for a selected cell whose tag is 0.
int Matrix::selectedTag() const {
  const Cell* cell = selectedCell();
  return cell ? cell->tag() : 0;
}

int Matrix::selectedRow() const {
  return selected_ < cells_.size() ? static_cast<int>(selected_ / columns_) : -1;
}

void Matrix::selectCell(Cell& cell) {
  const auto at = std::find_if(cells_.begin(), cells_.end(), [&](const auto& c) { return c.get() == &cell; });
  // A cell from elsewhere is ignored before any change is announced.
  if (at == cells_.end()) return;
  willChangeValueForKey("selectedTag");
  willChangeValueForKey("selectedIndex");
  selected_ = static_cast<std::size_t>(at - cells_.begin());
  if (mode_ == MatrixMode::Radio) {
    // Radio mode leaves exactly this cell on; other modes keep the cells' states as they are.
    for (auto& c : cells_) c->setState(c.get() == &cell ? 1 : 0);
  }
  didChangeValueForKey("selectedIndex");
  didChangeValueForKey("selectedTag");
}

bool Matrix::selectCellWithTag(int tag) {
  Cell* cell = cellWithTag(tag);
  if (cell) selectCell(*cell);
  return cell != nullptr;
}

// The action goes out last, so its receiver finds the selection, the cell's state and the bound
// values already updated. Selecting from code through selectCell sends no action.
void Matrix::clickCell(Cell& cell) {
  if (!isEnabled() || !cell.isEnabled()) return;
  selectCell(cell);
  if (mode_ != MatrixMode::Radio && cell.isButton()) cell.setState(cell.state() ? 0 : 1);
  pushBoundValue("selectedTag", PropertyValue(selectedTag()));
  pushBoundValue("selectedIndex", PropertyValue(selectedRow()));
  sendAction();
}

void Matrix::sizeToFit() {
  Size largest;
  for (const auto& cell : cells_) {
    const Size s = cell->cellSize();
    largest = {std::max(largest.width, s.width), std::max(largest.height, s.height)};
  }
  // With no cells the earlier cell size is kept.
  if (!cells_.empty()) cellSize_ = largest;
  // Spacing lies between cells, not around them: 2 columns of 50 with spacing 4 take 104.
  const double w = columns_ * cellSize_.width + (columns_ ? columns_ - 1 : 0) * spacing_.width;
  const double h = rows_ * cellSize_.height + (rows_ ? rows_ - 1 : 0) * spacing_.height;
  setFrameSize({std::ceil(w), std::ceil(h)});
}

void Matrix::draw(Canvas& canvas, const Rect&) {
  for (std::size_t i = 0; i < cells_.size(); ++i)
    cells_[i]->draw(canvas, cellFrameAt(i / columns_, i % columns_));
}

void Matrix::mouseUp(const MouseEvent& event) {
  const Point local = convertPointFromView(event.locationInWindow, nullptr);
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    // A click in the spacing between cells hits none and does nothing.
    if (containsPoint(cellFrameAt(i / columns_, i % columns_), local)) return clickCell(*cells_[i]);
  }
}

std::string Matrix::dumpDetails() const {
  std::string out = "cells=[";
  for (std::size_t i = 0; i < cells_.size(); ++i) out += (i ? "; " : "") + cells_[i]->dumpDetails();
  return out + "]";
}

FormCell& Form::addEntry(std::string title) {
  auto cell = std::make_shared<FormCell>(std::move(title));
  // The reference stays valid after the move, because the matrix then holds the shared pointer to
  // the same cell.
  FormCell& made = *cell;
  addCell(std::move(cell));
  return made;
}

FormCell* Form::cellAtIndex(std::size_t index) const {
  return index < cells().size() ? dynamic_cast<FormCell*>(cells()[index].get()) : nullptr;
}

// Takes the keyboard focus if at least one enabled choice button is there to be operated.
bool Matrix::acceptsFirstResponder() const {
  if (!isEnabled()) return false;
  return std::any_of(cells_.begin(), cells_.end(),
                     [](const auto& cell) { return cell->isChoiceButton() && cell->isEnabled(); });
}

void Matrix::keyDown(const KeyEvent& event) {
  const bool up = event.keyCode == kKeyCodeUpArrow || event.keyCode == kKeyCodeLeftArrow;
  const bool down = event.keyCode == kKeyCodeDownArrow || event.keyCode == kKeyCodeRightArrow;
  if ((up || down) && mode_ == MatrixMode::Radio && !cells_.empty()) {
    // With no selection, up starts just past the last cell, and down starts at the largest size_t,
    // which the first ++at wraps to 0.
    std::size_t at = selected_ < cells_.size() ? selected_ : (up ? cells_.size() : std::size_t(-1));
    // Skips disabled cells and stops at either end without wrapping round. From cell 2, up tries 1
    // and then 0.
    while (up ? at-- > 0 : ++at < cells_.size()) {
      if (cells_[at]->isEnabled()) {
        clickCell(*cells_[at]);
        return;
      }
    }
    return;
  }
  if (event.characters == " " && selectedCell() && selectedCell()->isEnabled()) {
    clickCell(*selectedCell());
    return;
  }
  Control::keyDown(event);
}

}  // namespace orvel::ui
