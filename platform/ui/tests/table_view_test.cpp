#include "orvel/ui/table_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "orvel/ui/application.h"
#include "orvel/ui/button.h"
#include "orvel/ui/counted_rows.h"
#include "orvel/ui/image.h"
#include "orvel/ui/menu.h"
#include "orvel/ui/responder.h"
#include "orvel/ui/scroll_view.h"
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
    if (column.identifier() == "on")
      rows[row].second = value.toBool();
    else
      rows[row].first = value.toString();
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

// A long list in a scroll view draws the rows that show, wherever it is scrolled: the cost of a
// drawing (and of each key that moves the selection) does not grow with the list.
TEST_F(TableViewTest, ALongListDrawsOnlyTheRowsThatShow) {
  testing::CountedRows counted;
  auto list = std::make_shared<TableView>(Rect{0, 0, 280, 100});
  list->addTableColumn(std::make_shared<TableColumn>("title", 260));
  list->setDataSource(&counted);
  auto scroll = std::make_shared<ScrollView>(Rect{10, 10, 280, 180});
  scroll->setDocumentView(list);
  table->removeFromSuperview();
  window->contentView()->addSubview(scroll);
  for (const std::size_t rows : {std::size_t{100}, std::size_t{10'000}}) {
    SCOPED_TRACE(rows);
    counted.rows = rows;
    list->reloadData();
    for (const std::size_t row : {std::size_t{0}, rows / 2, rows - 1}) {
      list->scrollRowToVisible(row);
      counted.asked = 0;
      (void)window->render();
      // 180 points show about ten rows of 19.
      EXPECT_GT(counted.asked, 0u);
      EXPECT_LE(counted.asked, 12u) << "row " << row;
    }
  }
}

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

// The table alone in a borderless window, its first column of check box or radio cells, rendered.
class TableMarks : public TableViewTest {
 protected:
  TableMarks() {
    table->removeFromSuperview();
    shown->contentView()->addSubview(table);
  }
  void useChoiceCells(ButtonType type) {
    auto cell = std::make_shared<Cell>();
    cell->setButtonType(type);
    table->tableColumns()[0]->setDataCell(cell);
  }
  // A pixel of a row's mark, counted from the mark's top left corner.
  std::uint32_t markPixel(const Image& rendered, std::size_t row, int dx, int dy) const {
    const Rect r = table->frameOfCellAt(0, row);
    const Rect mark = table->convertRectToView({r.x() + 2, r.midY() - 7, 14, 14}, nullptr);
    return rendered.pixel(static_cast<int>(std::floor(mark.x())) + dx,
                          static_cast<int>(std::floor(rendered.height() - mark.maxY())) + dy);
  }
  static bool blue(std::uint32_t argb) { return (argb & 0xff) > 0xa0 && ((argb >> 16) & 0xff) < 0x80; }

  std::shared_ptr<Window> shown = std::make_shared<Window>(Rect{0, 0, 300, 200}, Borderless);
};

// A checked check box in a table shows the tick a check box button shows, not a radio button's dot.
TEST_F(TableMarks, CheckBoxAndRadioCellsShowTheirOwnMarksAndLeaveTheGridAsItWas) {
  // The state from the row's flag, the title from its name, as a delegate gives them.
  struct States : TableDelegate {
    const Flags* flags = nullptr;
    void willDisplayCell(TableView&, Cell& cell, const TableColumn& column, std::size_t row) override {
      if (column.identifier() != "on") return;
      cell.setState(flags->rows[row].second ? OnState : OffState);
      cell.setTitle(flags->rows[row].first);
    }
  } states;
  states.flags = &source;
  table->setDelegate(&states);
  source.rows = {{"Camera", true}};
  // The tick's right arm ends near the box's top right, outside the dot; the dot fills the middle.
  useChoiceCells(ButtonType::CheckBox);
  EXPECT_TRUE(blue(markPixel(shown->render(), 0, 10, 3)));
  useChoiceCells(ButtonType::Radio);
  EXPECT_FALSE(blue(markPixel(shown->render(), 0, 10, 3)));
  EXPECT_TRUE(blue(markPixel(shown->render(), 0, 7, 7)));

  // The grid drawn after the rows keeps its one-pixel lines.
  useChoiceCells(ButtonType::CheckBox);
  table->setUsesGrid(true);
  const Rect column = table->convertRectToView(table->rectOfColumn(0), nullptr);
  const Image rendered = shown->render();
  const int belowTheRows = rendered.height() - static_cast<int>(column.y()) - 10;
  const int lineX = static_cast<int>(std::lround(column.maxX())) - 1;
  EXPECT_NE(rendered.pixel(lineX, belowTheRows), 0xffffffffu) << "the line";
  EXPECT_EQ(rendered.pixel(lineX - 1, belowTheRows), 0xffffffffu) << "beside the line";
  table->setDelegate(nullptr);
}

// Without a delegate a check box column shows its values as marks, checked where the value is
// true, and never as "1" or "0" beside them.
TEST_F(TableMarks, ACheckBoxColumnShowsItsValuesAsMarksAndNotAsText) {
  source.rows = {{"Camera", true}, {"Lens", false}};
  useChoiceCells(ButtonType::CheckBox);
  const Image rendered = shown->render();
  EXPECT_TRUE(blue(markPixel(rendered, 0, 10, 3)));
  EXPECT_FALSE(blue(markPixel(rendered, 1, 10, 3)));
  for (std::size_t row : {0u, 1u})
    for (int dx = 16; dx < 40; ++dx)
      for (int dy = 0; dy < 14; ++dy)
        ASSERT_EQ(markPixel(rendered, row, dx, dy), 0xffffffffu) << "text beside row " << row << "'s mark";
}

// Remembers what the table told it.
struct Watcher : TableDelegate {
  std::vector<std::string> clicked;
  int selectionChanges = 0;
  void didClickTableColumn(TableView&, TableColumn& column) override {
    clicked.push_back(column.identifier());
  }
  void selectionDidChange(TableView&) override { ++selectionChanges; }
};

TEST_F(TableViewTest, HeaderClicksPutTheColumnsOrderFirstOrTurnIt) {
  source.rows = {{"b", false}, {"a", true}};
  Watcher watcher;
  table->setDelegate(&watcher);
  table->tableColumns()[0]->setSortDescriptorPrototype(SortDescriptor{"on", false});
  table->tableColumns()[1]->setSortDescriptorPrototype(SortDescriptor{"name", true});
  testing::Driver d(*window);
  using List = std::vector<SortDescriptor>;
  const std::pair<const char*, List> clicks[] = {
      {"name", {{"name", true}}},
      {"name", {{"name", false}}},
      {"on", {{"on", false}, {"name", false}}},
      {"name", {{"name", true}, {"on", false}}},
  };
  for (const auto& [column, expected] : clicks) {
    d.clickColumnHeader(5, column);
    EXPECT_EQ(table->sortDescriptors(), expected) << column;
  }
  EXPECT_EQ(watcher.clicked, (std::vector<std::string>{"name", "name", "on", "name"}));
  EXPECT_EQ(table->selectedRow(), -1) << "a header click selects no row";
  // A column without a prototype is heard but changes no order.
  table->tableColumns()[0]->setSortDescriptorPrototype(std::nullopt);
  d.clickColumnHeader(5, "on");
  EXPECT_EQ(table->sortDescriptors(), (List{{"name", true}, {"on", false}}));
}

TEST_F(TableViewTest, TheHeaderCellLeavesRoomForItsTitleAndTheSortMark) {
  auto& cell = dynamic_cast<TableHeaderCell&>(*table->tableColumns()[1]->headerCell());
  cell.setTitle("Category");
  const Rect bounds{0, 0, 200, cell.cellSize().height};
  EXPECT_EQ(bounds.height(), TableView::kHeaderHeight);
  const Rect title = cell.titleRectForBounds(bounds);
  const Rect mark = cell.sortIndicatorRectForBounds(bounds);
  EXPECT_EQ(title.x(), 4);
  EXPECT_LE(title.maxX(), mark.x());
  EXPECT_EQ(mark.maxX(), 196);
  // The least width that shows both: the title with its inset on each side and the mark's room.
  EXPECT_EQ(cell.cellSize().width, 2 * title.x() + cell.titleWidth() + (bounds.width() - mark.x()));
  EXPECT_GT(cell.titleWidth(), 30);
}

TEST_F(TableViewTest, ControlAndShiftClicksExtendAMultipleSelection) {
  for (int i = 0; i < 6; ++i) source.rows.emplace_back("row " + std::to_string(i), false);
  Watcher watcher;
  table->setDelegate(&watcher);
  testing::Driver d(*window);
  d.selectRows(5, {1, 3});  // without multiple selection the second click replaces the first
  EXPECT_EQ(table->selectedRowIndexes(), (std::set<std::size_t>{3}));
  table->setAllowsMultipleSelection(true);
  d.selectRows(5, {1, 3, 4});
  EXPECT_EQ(table->selectedRowIndexes(), (std::set<std::size_t>{1, 3, 4}));
  EXPECT_EQ(table->selectedRow(), 4);
  window->mouseDown(cellCentre(1, 3), 1, ControlKeyMask);  // takes row 3 out again
  window->mouseUp(cellCentre(1, 3));
  EXPECT_EQ(table->selectedRowIndexes(), (std::set<std::size_t>{1, 4}));
  window->mouseDown(cellCentre(1, 1), 1, ShiftKeyMask);  // from row 4 back to row 1
  window->mouseUp(cellCentre(1, 1));
  EXPECT_EQ(table->selectedRowIndexes(), (std::set<std::size_t>{1, 2, 3, 4}));
  // Reloading with fewer rows drops those past the end; a plain click selects one row again.
  source.rows.resize(3);
  table->reloadData();
  EXPECT_EQ(table->selectedRowIndexes(), (std::set<std::size_t>{1, 2}));
  d.selectRow(5, 0);
  EXPECT_EQ(table->selectedRowIndexes(), (std::set<std::size_t>{0}));
  const int before = watcher.selectionChanges;
  table->selectRowIndexes({2, 7}, true);
  EXPECT_EQ(table->selectedRowIndexes(), (std::set<std::size_t>{0, 2}));
  table->selectRowIndexes({}, false);
  EXPECT_EQ(table->numberOfSelectedRows(), 0u);
  EXPECT_EQ(watcher.selectionChanges, before + 2);
}

// A table that takes the keyboard focus and records the keys and clicks it hears.
struct KeyTable : TableView {
  using TableView::TableView;
  bool acceptsFirstResponder() const override { return true; }
  std::vector<std::string> heard;
  void keyDown(const KeyEvent& event) override { heard.push_back("down " + std::to_string(event.keyCode)); }
  void keyUp(const KeyEvent& event) override { heard.push_back("up " + std::to_string(event.keyCode)); }
  void mouseDown(const MouseEvent& event) override {
    heard.push_back("click " + std::to_string(event.clickCount));
    TableView::mouseDown(event);
  }
};

TEST_F(TableViewTest, KeysReachTheClickedTableUnlessAButtonTakesThem) {
  auto keys = std::make_shared<KeyTable>(Rect{10, 10, 280, 100});
  keys->setTag(6);
  keys->addTableColumn(std::make_shared<TableColumn>("name", 200));
  keys->setDataSource(&source);
  source.rows = {{"a", false}, {"b", false}};
  table->removeFromSuperview();
  window->contentView()->addSubview(keys);
  testing::Driver d(*window);
  d.doubleClickRow(6, 1);
  EXPECT_EQ(window->firstResponder(), keys.get());
  d.pressKey(kKeyCodeKeypadEnter, "\x03");
  auto button = std::make_shared<Button>(Rect{10, 150, 80, 32});
  int pressed = 0;
  button->setKeyEquivalent("\r");
  button->setAction([&pressed](Object&) { ++pressed; });
  window->contentView()->addSubview(button);
  d.pressKey(kKeyCodeReturn, "\r");
  EXPECT_EQ(keys->heard, (std::vector<std::string>{"click 1", "click 2", "down 76", "up 76", "up 36"}));
  EXPECT_EQ(pressed, 1);
}

TEST_F(TableViewTest, CutOffCellsShowTheirWholeTextAsToolTip) {
  source.rows = {{"short", false}, {std::string(80, 'w'), false}};
  table->setToolTip("the table");
  const auto tipAt = [&](std::size_t row) {
    const Rect r = table->frameOfCellAt(1, row);
    return table->toolTipAt({r.midX(), r.midY()});
  };
  EXPECT_EQ(tipAt(0), "the table");
  EXPECT_EQ(tipAt(1), std::string(80, 'w'));
  EXPECT_EQ(table->toolTipAt({5, 2}), "the table");  // the header
}

// Centres the text of the rows it is told, left-aligns the others; resizes the last column to fit
// whenever a column changed width (what a summary page asks of its table).
struct Summary : TableDelegate {
  std::vector<std::size_t> centred;
  std::vector<std::string> resized;
  void willDisplayCell(TableView&, Cell& cell, const TableColumn&, std::size_t row) override {
    const bool centre = std::find(centred.begin(), centred.end(), row) != centred.end();
    cell.setAlignment(centre ? TextAlignment::Center : TextAlignment::Left);
  }
  void columnDidResize(TableView& table, TableColumn& column) override {
    resized.push_back(column.identifier());
    table.sizeLastColumnToFit();
  }
};

// The leftmost and rightmost dark pixel in a row of the table (in window pixels).
std::pair<int, int> inkAcross(const Image& rendered, const Window& window, const TableView& table,
                              std::size_t row) {
  const Rect r = table.convertRectToView(table.rectOfRow(row), nullptr);
  const int top = static_cast<int>(std::ceil(window.contentRect().height() - r.maxY()));
  int first = -1, last = -1;
  for (int y = top; y < top + static_cast<int>(r.height()); ++y)
    for (int x = 0; x < rendered.width(); ++x)
      if ((rendered.pixel(x, y) & 0xff) < 0x60) {
        if (first < 0 || x < first) first = x;
        last = std::max(last, x);
      }
  return {first, last};
}

TEST_F(TableViewTest, TheDelegateCentresRowsAndTheLastColumnFillsTheTable) {
  Summary summary;
  summary.centred = {1};
  table->setDelegate(&summary);
  table->tableColumns()[0]->setHidden(true);
  source.rows = {{"Left", false}, {"Heading", false}};
  table->tableColumns()[1]->setWidth(400);  // wider than the table: sized back to fit
  EXPECT_EQ(summary.resized, (std::vector<std::string>{"name", "name"}));
  EXPECT_EQ(table->tableColumns()[1]->width(), 280 - table->intercellSpacing().width);
  table->tableColumns()[1]->setWidth(table->tableColumns()[1]->width());  // no change, nothing heard
  EXPECT_EQ(summary.resized.size(), 2u);

  const Image rendered = window->render();
  const auto [leftStart, leftEnd] = inkAcross(rendered, *window, *table, 0);
  const auto [centreStart, centreEnd] = inkAcross(rendered, *window, *table, 1);
  const Rect cell = table->convertRectToView(table->frameOfCellAt(1, 1), nullptr);
  EXPECT_LT(leftStart, cell.x() + 5);
  EXPECT_NEAR((centreStart + centreEnd) / 2.0, cell.midX(), 3) << centreStart << ".." << centreEnd;
  EXPECT_GT(leftEnd, 0);

  // A column's minimum width holds against fitting.
  table->tableColumns()[0]->setHidden(false);
  table->tableColumns()[0]->setWidth(270);
  EXPECT_EQ(table->tableColumns()[1]->width(), table->tableColumns()[1]->minWidth());
}

// The judge of self-drawn tables: text taller than its row, or past the table's edge.
TEST_F(TableViewTest, TheJudgeSeesRowsTooLowForTheirTextAndTextPastTheEdge) {
  source.rows = {{"Camera", false}, {"Lens", true}};
  EXPECT_TRUE(testing::cutTableTexts(*window->contentView()).empty());
  table->setRowHeight(9);
  const auto low = testing::cutTableTexts(*window->contentView());
  ASSERT_EQ(low.size(), 4u) << low.front();  // both columns of both rows (the flags show as text)
  EXPECT_NE(low[0].find("TableView tag 5 row 0 column \"on\": text"), std::string::npos) << low[0];
  EXPECT_NE(low[0].find("its cell 9"), std::string::npos) << low[0];
  table->setRowHeight(17);
  table->tableColumns()[1]->setWidth(400);
  source.rows = {{std::string(60, 'W'), false}};
  const auto wide = testing::cutTableTexts(*window->contentView());
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_NE(wide[0].find("past the table's edge at 280"), std::string::npos) << wide[0];
}

// A long title in a narrow column: a truncating cell draws it shortened to end in "…" inside its
// cell, exactly as the shortened text itself is drawn; a clipping cell would cut it mid-word.
TEST_F(TableViewTest, ATruncatingCellEndsALongTitleInAnEllipsisWithinItsCell) {
  const std::string title = "Neue Firmware für den Objektivadapter und die Fernbedienung verfügbar";
  source.rows = {{title, false}};
  Cell& cell = *table->tableColumns()[1]->dataCell();
  cell.setLineBreakMode(LineBreakMode::TruncatingTail);
  const Rect line = cell.textRectForFrame(table->frameOfCellAt(1, 0));
  ASSERT_GT(measureText(title, cell.font()).width, line.width());

  const std::string shown = shownLine(title, cell.font(), line.width(), cell.lineBreakMode());
  const std::string ellipsis = "\u2026";
  ASSERT_GT(shown.size(), ellipsis.size());
  EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis) << shown;
  EXPECT_EQ(title.rfind(shown.substr(0, shown.size() - ellipsis.size()), 0), 0u) << shown;
  EXPECT_LE(measureText(shown, cell.font()).width, line.width()) << shown;
  EXPECT_TRUE(testing::cutTableTexts(*window->contentView()).empty());

  const Image truncated = window->render();
  source.rows = {{shown, false}};
  cell.setLineBreakMode(LineBreakMode::Clipping);
  table->reloadData();
  const ImageDifference difference = compareImages(truncated, window->render(), 0);
  EXPECT_EQ(difference.pixelsOverTolerance, 0) << shown;
}

}  // namespace
}  // namespace orvel::ui

namespace orvel::ui {
namespace {

TEST_F(TableViewTest, ACellEditTakesKeysAndGivesTheTextOnReturnOnly) {
  source.rows = {{"Camera", false}, {"Lens", false}};
  testing::Driver d(*window);
  EXPECT_FALSE(table->editColumn(1, 0, true));  // the column is not editable
  table->tableColumns()[1]->setEditable(true);
  EXPECT_FALSE(table->editColumn(1, 2, true));  // no such row
  ASSERT_TRUE(table->editColumn(1, 1, true));
  EXPECT_EQ(window->firstResponder(), table.get());
  d.typeKeys("Flash");  // the whole text was selected: the first key replaces it
  d.pressKey(0, "\x7f");
  EXPECT_EQ(table->cellEdit()->text, "Flas");
  EXPECT_EQ(source.rows[1].first, "Lens");
  d.pressReturn();
  EXPECT_EQ(source.rows[1].first, "Flas");
  EXPECT_FALSE(table->cellEdit());

  ASSERT_TRUE(table->editColumn(1, 0, false));
  d.typeKeys("s");
  d.pressEscape();
  EXPECT_EQ(source.rows[0].first, "Camera");
  ASSERT_TRUE(table->editColumn(1, 0, false));  // left for another cell: what was typed is kept
  d.typeKeys("!");
  ASSERT_TRUE(table->editColumn(1, 1, false));
  EXPECT_EQ(source.rows[0].first, "Camera!");
  EXPECT_EQ(table->cellEdit()->text, "Flas");
}

// A responder after the table: takes "delete:" while it is told to.
struct Deleter : Responder {
  bool willing = false;
  int performed = 0;
  bool respondsTo(std::string_view action) const override { return willing && action == "delete:"; }
  void perform(std::string_view, Object&) override { ++performed; }
};

TEST_F(TableViewTest, AResponderChainedAfterTheFocusedTableTakesMenuActions) {
  auto menu = std::make_shared<Menu>("Main");
  auto edit = std::make_shared<MenuItem>("Edit");
  edit->setSubmenu(std::make_shared<Menu>("Edit"));
  auto remove = std::make_shared<MenuItem>("Delete");
  remove->setResponderAction("delete:");
  edit->submenu()->addItem(remove);
  menu->addItem(edit);
  app.setMainMenu(menu);
  Deleter first, second;
  table->insertNextResponder(&second);
  table->insertNextResponder(&first);  // goes before the one there
  EXPECT_EQ(table->nextResponder(), &first);
  EXPECT_EQ(first.nextResponder(), &second);

  source.rows = {{"Camera", false}};
  testing::Driver d(*window);
  d.selectRow(5, 0);
  EXPECT_FALSE(remove->isEnabled());
  second.willing = true;
  d.chooseMenuItem("Edit/Delete");
  first.willing = true;
  d.chooseMenuItem("Edit/Delete");
  EXPECT_EQ(second.performed, 1);
  EXPECT_EQ(first.performed, 1);
  first.setNextResponder(&first);  // a loop ends the search instead of hanging
  first.willing = false;
  EXPECT_FALSE(remove->isEnabled());
}

TEST_F(TableViewTest, TheWindowsEditedMarkIsObservableAndDumped) {
  int told = 0;
  const auto observation = window->observe("documentEdited", [&told](const Change&) { ++told; });
  window->setDocumentEdited(true);
  window->setDocumentEdited(true);
  EXPECT_EQ(told, 1);
  EXPECT_NE(testing::dumpWindow(*window).find(" edited"), std::string::npos);
}

}  // namespace
}  // namespace orvel::ui
