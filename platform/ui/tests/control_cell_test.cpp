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

}  // namespace
}  // namespace orvel::ui
