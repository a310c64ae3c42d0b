#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "orvel/ui/application.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/testing.h"
#include "orvel/ui/window.h"

namespace orvel::ui {
namespace {

constexpr const char* kRowsType = "application/x-orvel-rows";

// Rows of names that drag out as their names and take drops of them.
struct Names : TableDataSource {
  std::vector<std::string> names{"alpha", "beta", "gamma", "delta"};
  bool writes = true;
  bool valid = true;
  std::vector<std::size_t> written;
  std::vector<std::pair<std::size_t, TableDropOperation>> dropped;

  std::size_t numberOfRows(const TableView&) const override { return names.size(); }
  PropertyValue objectValue(const TableView&, const TableColumn&, std::size_t row) const override {
    return PropertyValue(names[row]);
  }
  bool writeRows(TableView&, const std::vector<std::size_t>& rows, DraggingPasteboard& pasteboard) override {
    written = rows;
    pasteboard[kRowsType] = names[rows.front()];
    return writes;
  }
  bool validateDrop(TableView&, const DraggingInfo& info, std::size_t, TableDropOperation) override {
    return valid && info.dataForType(kRowsType);
  }
  bool acceptDrop(TableView&, const DraggingInfo&, std::size_t row, TableDropOperation operation) override {
    dropped.emplace_back(row, operation);
    return true;
  }
};

class TableDragging : public ::testing::Test {
 protected:
  TableDragging() : app(loop) {
    table->addTableColumn(std::make_shared<TableColumn>("name", 200));
    table->setDataSource(&names);
    table->registerForDraggedTypes({kRowsType});
    window->contentView()->addSubview(table);
    window->makeKeyAndOrderFront();
  }
  // The window's point at a fraction of a row's height (0 its top), or below the rows.
  Point at(std::size_t row, double within) const {
    const Rect rect = table->rectOfRow(row);
    return table->convertPointToView({rect.midX(), rect.minY() + within * rect.height()}, nullptr);
  }

  RunLoop loop;
  Application app;
  std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 240, 200});
  std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect{10, 10, 220, 180});
  Names names;
};

// A row dragged onto another place of the same table: the data source writes the pressed row and
// hears where it lands, on a row or between rows.
TEST_F(TableDragging, ARowDraggedLandsOnOrBetweenRows) {
  struct Case {
    std::size_t row;
    double within;
    std::size_t landsAt;
    TableDropOperation operation;
  };
  const Case cases[] = {{2, 0.5, 2, TableDropOperation::On},
                        {2, 0.1, 2, TableDropOperation::Above},
                        {2, 0.9, 3, TableDropOperation::Above}};
  testing::Driver d(*window);
  for (const Case& c : cases) {
    d.pressAt(at(1, 0.5));
    d.dragTo(at(c.row, c.within));
    ASSERT_TRUE(app.draggingSession());
    d.releaseAt(at(c.row, c.within));
  }
  EXPECT_EQ(names.written, std::vector<std::size_t>{1});
  ASSERT_EQ(names.dropped.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(names.dropped[i].first, cases[i].landsAt) << i;
    EXPECT_EQ(names.dropped[i].second, cases[i].operation) << i;
  }
  // below the last row: after it
  d.pressAt(at(0, 0.5));
  d.dragTo(table->convertPointToView({50, 170}, nullptr));
  d.releaseAt(table->convertPointToView({50, 170}, nullptr));
  EXPECT_EQ(names.dropped.back(), std::make_pair(std::size_t{4}, TableDropOperation::Above));
}

TEST_F(TableDragging, NoDragWithoutWrittenRowsAndNoDropWithoutValidation) {
  testing::Driver d(*window);
  names.writes = false;
  d.pressAt(at(1, 0.5));
  d.dragTo(at(3, 0.5));
  EXPECT_FALSE(app.draggingSession());
  d.releaseAt(at(3, 0.5));
  EXPECT_EQ(table->selectedRow(), 1);

  names.writes = true;
  names.valid = false;
  d.pressAt(at(1, 0.5));
  d.dragTo(at(3, 0.5));
  d.releaseAt(at(3, 0.5));
  EXPECT_TRUE(names.dropped.empty());
  EXPECT_FALSE(app.draggingSession());
  // a press that does not move is a click, not a drag
  d.pressAt(at(2, 0.5));
  d.dragTo(at(2, 0.55));
  EXPECT_FALSE(app.draggingSession());
  d.releaseAt(at(2, 0.55));
  EXPECT_EQ(table->selectedRow(), 2);
}

}  // namespace
}  // namespace orvel::ui
