#include <gtest/gtest.h>

#include "orvel/ui/button.h"
#include "orvel/ui/cell.h"
#include "orvel/ui/matrix.h"
#include "orvel/ui/menu.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui {
namespace {

TEST(ControlCell, AButtonsCellReadsAndWritesTheButtonAndKeepsItsMenu) {
  Button button({0, 0, 80, 32}, "STR_GO");
  const auto cell = button.cell();
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell, button.cell());
  EXPECT_EQ(cell->type(), CellType::Text);
  EXPECT_EQ(cell->title(), "STR_GO");
  cell->setTitle("Go");
  EXPECT_EQ(button.title(), "Go");
  button.setImagePosition(ImagePosition::ImageOnly);
  EXPECT_EQ(cell->imagePosition(), 1);
  cell->setMenu(std::make_shared<Menu>("STR_MORE"));
  EXPECT_EQ(button.cell()->menu()->title(), "STR_MORE");
}

TEST(ControlCell, ATextFieldsCellTitleIsTheFieldsText) {
  auto label = TextField::label({0, 0, 80, 17}, "STR_NAME");
  const auto cell = label->cell();
  EXPECT_EQ(cell->title(), "STR_NAME");
  cell->setTitle("Name");
  EXPECT_EQ(label->stringValue(), "Name");
}

TEST(ControlCell, ACellKeptAfterItsControlIsGoneHoldsNothing) {
  std::shared_ptr<Cell> cell;
  {
    Button button({0, 0, 80, 32}, "STR_GO");
    cell = button.cell();
  }
  EXPECT_EQ(cell->title(), "");
  cell->setTitle("Go");
  EXPECT_EQ(cell->imagePosition(), 0);
}

TEST(ControlCell, ControlsThatShowCellsOfTheirOwnHaveNone) {
  Matrix matrix;
  EXPECT_FALSE(matrix.cell());
}

TEST(MatrixRows, RemovingARowKeepsTheSelectionOfTheOtherRows) {
  struct Case {
    const char* name;
    int selectedTag;
    std::size_t removedRow;
    int expectedTag;  // 0: nothing selected
  };
  const Case cases[] = {{"selection after the row", 4, 2, 4},
                        {"selection before the row", 1, 2, 1},
                        {"selection in the row", 3, 2, 0},
                        {"row past the end", 3, 9, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix matrix;
    for (int tag = 1; tag <= 4; ++tag) {
      auto cell = std::make_shared<Cell>();
      cell->setTag(tag);
      matrix.addCell(cell);
    }
    matrix.selectCellWithTag(c.selectedTag);
    matrix.removeRow(c.removedRow);
    EXPECT_EQ(matrix.numberOfRows(), c.removedRow < 4 ? 3u : 4u);
    EXPECT_EQ(matrix.selectedTag(), c.expectedTag);
    EXPECT_EQ(matrix.cellWithTag(3) == nullptr, c.removedRow == 2);
  }
}

}  // namespace
}  // namespace orvel::ui
