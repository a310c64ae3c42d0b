#include <cmath>

#include "orvel/ui/table_view.h"
#include "orvel/ui/testing.h"
#include "orvel/ui/text_metrics.h"

namespace orvel::ui::testing {

namespace {

// Enough rows to see a table's every kind of row, not so many that a long list takes long.
constexpr std::size_t kMostRowsJudged = 500;

std::string describeNumber(double value) { return std::to_string(static_cast<long>(std::ceil(value))); }

void judgeTable(TableView& table, std::vector<std::string>& out) {
  const std::size_t rows = std::min(table.numberOfRows(), kMostRowsJudged);
  const double tableWidth = table.bounds().width();
  for (std::size_t row = 0; row < rows; ++row) {
    for (std::size_t i = 0; i < table.tableColumns().size(); ++i) {
      const TableColumn& column = *table.tableColumns()[i];
      if (column.isHidden()) continue;
      const Cell& cell = table.preparedCell(i, row);
      const std::string text = cell.shownText();
      if (text.empty() || cell.imagePosition() == 1) continue;
      const Rect frame = table.frameOfCellAt(i, row);
      const Rect line = cell.textRectForFrame(frame);
      // What the cell draws: a truncating cell shortens its text to fit its line.
      const Size size =
          measureText(shownLine(text, cell.font(), line.width(), cell.lineBreakMode()), cell.font());
      const std::string where = table.className() + " tag " + std::to_string(table.tag()) + " row " +
                                std::to_string(row) + " column \"" + column.identifier() + "\": ";
      if (std::ceil(size.height) > std::floor(frame.height()) || line.y() < frame.y() ||
          line.maxY() > frame.maxY())
        out.push_back(where + "text \"" + text + "\" is " + describeNumber(size.height) +
                      " px high, its cell " + describeNumber(frame.height()));
      const double textEnd = line.x() + size.width;
      if (std::min(textEnd, line.maxX()) > tableWidth)
        out.push_back(where + "text \"" + text + "\" runs to " + describeNumber(textEnd) +
                      " past the table's edge at " + describeNumber(tableWidth));
    }
  }
}

void collect(const View& view, std::vector<std::string>& out) {
  for (const auto& subview : view.subviews()) {
    if (subview->isHidden()) continue;
    // The cells are set up for each row as the table's drawing sets them up.
    if (auto* table = dynamic_cast<TableView*>(subview.get())) judgeTable(*table, out);
    collect(*subview, out);
  }
}

}  // namespace

std::vector<std::string> cutTableTexts(const View& root) {
  std::vector<std::string> out;
  collect(root, out);
  return out;
}

}  // namespace orvel::ui::testing
