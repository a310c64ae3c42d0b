#include "orvel/ui/table_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvel/ui/application.h"
#include "orvel/ui/button.h"
#include "orvel/ui/testing.h"
#include "orvel/ui/window.h"

namespace orvel::ui {
namespace {

// Rows of a name and a flag, the flag shown as a check box.
struct Flags : TableDataSource {
  std::vector<std::pair<std::string, bool>> rows;
  std::size_t numberOfRows(const TableView&) const override { return rows.size(); }
  PropertyValue objectValue(const TableView&, const TableColumn& column, std::size_t row) const override {
    if (column.identifier() == "on") return PropertyValue(rows[row].second);
    return PropertyValue(rows[row].first);
  }
  void setObjectValue(TableView&, const PropertyValue& value, const TableColumn& column,
                      std::size_t row) override {
    if (column.identifier() == "on") rows[row].second = value.toBool();
  }
};

class TableViewTest : public ::testing::Test {
 protected:
  TableViewTest() : app(loop) {
    window = std::make_shared<Window>(Rect{100, 100, 300, 200});
    table = std::make_shared<TableView>(Rect{10, 10, 280, 180});
    table->setTag(5);
    for (const char* identifier : {"on", "name"}) {
      auto column = std::make_shared<TableColumn>(identifier, 120);
      column->headerCell()->setTitle(identifier);
      table->addTableColumn(column);
    }
    table->setDataSource(&source);
    window->contentView()->addSubview(table);
    window->makeKeyAndOrderFront();
  }

  // The middle of a cell, in the window.
  Point cellCentre(std::size_t column, std::size_t row) const {
    const Rect r = table->frameOfCellAt(column, row);
    return table->convertPointToView({r.midX(), r.midY()}, nullptr);
  }
  void clickAt(Point at, int clickCount = 1) {
    window->mouseDown(at, clickCount);
    window->mouseUp(at);
  }

  RunLoop loop;
  Application app;
  Flags source;
  std::shared_ptr<Window> window;
  std::shared_ptr<TableView> table;
};

TEST_F(TableViewTest, AClickOnACheckBoxOfAnEditableColumnGivesTheOtherState) {
  source.rows = {{"Camera", true}, {"Lens", false}};
  auto check = std::make_shared<Cell>();
  check->setButtonType(ButtonType::CheckBox);
  table->tableColumns()[0]->setDataCell(check);

  clickAt(cellCentre(0, 1));  // not editable: only selected
  EXPECT_EQ(table->selectedRow(), 1);
  EXPECT_FALSE(source.rows[1].second);
  table->tableColumns()[0]->setEditable(true);
  clickAt(cellCentre(0, 1));
  clickAt(cellCentre(0, 0));
  EXPECT_TRUE(source.rows[1].second);
  EXPECT_FALSE(source.rows[0].second);
  clickAt(cellCentre(1, 0));  // the name column holds no check box
  EXPECT_FALSE(source.rows[0].second);
}

}  // namespace
}  // namespace orvel::ui
