#include "orvel/ui/table_view.h"

#include <algorithm>

#include "orvel/ui/button.h"
#include "orvel/ui/canvas.h"

namespace orvel::ui {

TableColumn::TableColumn(std::string identifier, double width)
    : identifier_(std::move(identifier)),
      width_(width),
      headerCell_(std::make_shared<Cell>()),
      dataCell_(std::make_shared<Cell>()) {
  defineProperty(
      "title", [this] { return PropertyValue(headerCell_->title()); },
      [this](const PropertyValue& v) { headerCell_->setTitle(v.toString()); });
}

TableView::TableView(Rect frame) : Control(frame) {
  defineProperty(
      "selectedIndex", [this] { return PropertyValue(selected_); },
      [this](const PropertyValue& v) {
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

PropertyValue TableView::valueAt(const TableColumn& column, std::size_t row) const {
  if (!dataSource_ || row >= numberOfRows()) return {};
  return dataSource_->objectValue(*this, column, row);
}

void TableView::reloadData() {
  if (selected_ >= static_cast<int>(numberOfRows())) deselectAll();
  setNeedsDisplay();
}

bool TableView::selectRow(std::size_t row) {
  if (row >= numberOfRows()) return false;
  if (static_cast<int>(row) == selected_) return true;
  if (delegate_ && !delegate_->shouldSelectRow(*this, row)) return false;
  changeMember("selectedIndex", selected_, static_cast<int>(row));
  pushBoundValue("selectedIndex", PropertyValue(selected_));
  if (delegate_) delegate_->selectionDidChange(*this);
  return true;
}

void TableView::deselectAll() {
  if (selected_ < 0 || !allowsEmpty_) return;
  changeMember("selectedIndex", selected_, -1);
  if (delegate_) delegate_->selectionDidChange(*this);
}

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
  if (local.y < top) return std::nullopt;
  const auto row = static_cast<std::size_t>((local.y - top) / (rowHeight_ + spacing_.height));
  if (row >= numberOfRows()) return std::nullopt;
  return row;
}

std::optional<std::size_t> TableView::columnAtPoint(Point local) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i]->isHidden()) continue;
    const Rect c = rectOfColumn(i);
    if (local.x >= c.x() && local.x < c.maxX()) return i;
  }
  return std::nullopt;
}

void TableView::draw(Canvas& canvas, const Rect& dirty) {
  canvas.setFillColor(Color::white());
  canvas.fillRect(bounds());
  const std::size_t rows = numberOfRows();
  for (std::size_t row = 0; row < rows; ++row) {
    if (rectOfRow(row).y() > bounds().maxY()) break;
    drawRow(canvas, row, dirty);
  }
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
    }
  }
}

void TableView::drawRow(Canvas& canvas, std::size_t row, const Rect&) {
  if (static_cast<int>(row) == selected_) {
    canvas.setFillColor({0.75, 0.83, 0.97, 1});
    canvas.fillRect(rectOfRow(row));
  }
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const auto& column = columns_[i];
    if (column->isHidden()) continue;
    Cell& cell = *column->dataCell();
    cell.setObjectValue(valueAt(*column, row));
    if (delegate_) delegate_->willDisplayCell(*this, cell, *column, row);
    cell.draw(canvas, frameOfCellAt(i, row));
  }
}

void TableView::drawGrid(Canvas& canvas, const Rect&) {
  canvas.setStrokeColor({0.85, 0.85, 0.85, 1});
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const Rect c = rectOfColumn(i);
    canvas.stroke(Path().moveTo({c.maxX() - 0.5, c.y()}).lineTo({c.maxX() - 0.5, c.maxY()}));
  }
  for (std::size_t row = 0; row < numberOfRows(); ++row) {
    const Rect r = rectOfRow(row);
    canvas.stroke(Path().moveTo({0, r.maxY() - 0.5}).lineTo({r.maxX(), r.maxY() - 0.5}));
  }
}

void TableView::mouseDown(const MouseEvent& event) {
  if (!isEnabled()) return;
  const Point local = convertPointFromView(event.locationInWindow, nullptr);
  const auto row = rowAtPoint(local);
  if (row) {
    if (!selectRow(*row)) return;
    toggleCheckBoxAt(columnAtPoint(local), *row);
    sendAction();
  } else {
    deselectAll();
  }
}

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
  for (std::size_t row = 0; row < numberOfRows() && row < 50; ++row) {
    out += " [";
    for (std::size_t i = 0; i < columns_.size(); ++i)
      out += (i ? " | " : "") + valueAt(*columns_[i], row).toString();
    out += "]";
  }
  return out;
}

}  // namespace orvel::ui
