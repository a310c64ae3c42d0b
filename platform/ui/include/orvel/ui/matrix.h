// Matrices of cells (a group of radio buttons, a column of check boxes) and forms (titled fields).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "orvel/ui/cell.h"
#include "orvel/ui/control.h"

namespace orvel::ui {

enum class MatrixMode { Radio, Highlight, List, Track };

class Matrix : public Control {
 public:
  explicit Matrix(Rect frame = {});
  std::string className() const override { return "Matrix"; }

  MatrixMode mode() const { return mode_; }
  void setMode(MatrixMode mode) { mode_ = mode; }
  std::size_t numberOfRows() const { return rows_; }
  std::size_t numberOfColumns() const { return columns_; }
  // Cells fill rows first; a new cell goes to the next place (a new row when one column).
  void addCell(std::shared_ptr<Cell> cell);
  void setColumns(std::size_t columns);
  // Removes the cells of one row; a selection in that row is lost, one after it keeps its cell.
  void removeRow(std::size_t row);
  const std::vector<std::shared_ptr<Cell>>& cells() const { return cells_; }
  Cell* cellAt(std::size_t row, std::size_t column) const;
  Cell* cellWithTag(int tag) const;
  Size cellSize() const { return cellSize_; }
  void setCellSize(Size size) { cellSize_ = size; }
  Size intercellSpacing() const { return spacing_; }
  void setIntercellSpacing(Size size) { spacing_ = size; }
  bool autosizesCells() const { return autosizesCells_; }
  void setAutosizesCells(bool on) { autosizesCells_ = on; }
  // Rows run from the top.
  Rect cellFrameAt(std::size_t row, std::size_t column) const;
  std::string toolTipForCell(const Cell& cell) const { return cell.toolTip(); }
  void setToolTipForCell(std::string tip, Cell& cell) { cell.setToolTip(std::move(tip)); }

  Cell* selectedCell() const { return selected_ < cells_.size() ? cells_[selected_].get() : nullptr; }
  int selectedTag() const;
  int selectedRow() const;
  // A radio matrix turns the chosen cell on and the others off.
  void selectCell(Cell& cell);
  bool selectCellWithTag(int tag);
  // A person's click on a cell: selection, state, action.
  void clickCell(Cell& cell);

  PropertyValue objectValue() const override { return PropertyValue(selectedTag()); }
  void setObjectValue(const PropertyValue& value) override {
    selectCellWithTag(static_cast<int>(value.toInt().value_or(0)));
  }
  // The cell size becomes that of the largest cell's content; the matrix holds all cells.
  void sizeToFit() override;
  void draw(Canvas& canvas, const Rect& dirty) override;
  void mouseUp(const MouseEvent& event) override;
  // Tab reaches a matrix of radio buttons or check boxes: the arrows choose the previous or next
  // enabled cell of a radio matrix, Space clicks the selected cell.
  bool acceptsFirstResponder() const override;
  void keyDown(const KeyEvent& event) override;
  std::string dumpDetails() const override;

 private:
  MatrixMode mode_ = MatrixMode::Radio;
  std::vector<std::shared_ptr<Cell>> cells_;
  std::size_t rows_ = 0;
  std::size_t columns_ = 1;
  Size cellSize_{100, 18};
  Size spacing_{1, 2};
  bool autosizesCells_ = false;
  std::size_t selected_ = static_cast<std::size_t>(-1);
};

// A single column of form cells.
class Form : public Matrix {
 public:
  explicit Form(Rect frame = {}) : Matrix(frame) { setMode(MatrixMode::Track); }
  std::string className() const override { return "Form"; }
  FormCell& addEntry(std::string title);
  FormCell* cellAtIndex(std::size_t index) const;
};

}  // namespace orvel::ui
