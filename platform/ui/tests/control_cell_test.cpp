/*
 * Checks that the cell a button or text field hands out is a live link to it: a title set on the
 * cell changes the control, and the sizes it gives follow the control's font, padding and
 * wrapping. Further tests cover the limits of that link, a cell that outlives its control and a
 * matrix that hands out none, and how a matrix keeps its selection when a row goes.
 */
#include <gtest/gtest.h>

#include <cmath>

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
  // Asking twice must give the same cell, since the menu set on it below would be lost if each
  // call made a new one.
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

TEST(ControlCell, ATextFieldsCellSizeWithinBoundsWrapsAtTheirWidth) {
  const std::string text = "A message long enough to take several lines in a narrow label of the panel.";
  const Font font = systemFont();
  const double padding = metricsFor(ControlKind::Label).horizontalPadding;
  auto label = TextField::label({0, 0, 500, 17}, text);
  label->setWraps(true);
  const struct {
    double width;
    ControlSize size;
  } cases[] = {{500, ControlSize::Regular},
               {200, ControlSize::Regular},
               {120, ControlSize::Regular},
               {120, ControlSize::Small}};
  for (const auto& c : cases) {
    label->setControlSize(c.size);
    const Font used = systemFont(c.size);
    // Text wraps in the width left after the padding, which depends on the control size, so the
    // expected height is measured at that width and not at the full one. The bounds' height of 17
    // does not cap the result.
    const double room = c.width - metricsFor(ControlKind::Label, c.size).horizontalPadding;
    const Size size = label->cell()->cellSizeForBounds({0, 0, c.width, 17});
    EXPECT_EQ(size.height, std::ceil(wrappedTextHeight(text, used, room))) << c.width;
    EXPECT_LE(size.width, c.width) << c.width;
  }
  label->setControlSize(ControlSize::Regular);
  const double oneLine = std::ceil(measureText(text, font).height);
  // At 2000 the text fits one line, and the width is that of the text plus padding rather than the
  // width offered.
  EXPECT_EQ(label->cell()->cellSizeForBounds({0, 0, 2000, 17}),
            (Size{measureText(text, font).width + padding, oneLine}));
  EXPECT_GT(label->cell()->cellSizeForBounds({0, 0, 120, 17}).height, 2 * oneLine);
  // Not wrapping: the natural size, whatever the bounds.
  label->setWraps(false);
  EXPECT_EQ(label->cell()->cellSizeForBounds({0, 0, 50, 17}).width,
            std::ceil(measureText(text, font).width + padding));
}

TEST(ControlCell, ACellKeptAfterItsControlIsGoneHoldsNothing) {
  std::shared_ptr<Cell> cell;
  {
    Button button({0, 0, 80, 32}, "STR_GO");
    // The cell outlives the button, which is destroyed at the end of this block. Reads must then
    // give empty defaults and writes must do nothing.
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

// Tags 1 to 4 sit in rows 0 to 3, so removing row 2 takes tag 3. With tag 4 selected, its cell
// moves from row 3 to row 2 and must stay selected, which a selection kept as a bare row number
// would miss.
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
    // Tags start at 1 because selectedTag gives 0 when nothing is selected.
    for (int tag = 1; tag <= 4; ++tag) {
      auto cell = std::make_shared<Cell>();
      cell->setTag(tag);
      matrix.addCell(cell);
    }
    matrix.selectCellWithTag(c.selectedTag);
    matrix.removeRow(c.removedRow);
    // Row 9 does not exist, so removing it leaves all four rows and the selection as they were.
    EXPECT_EQ(matrix.numberOfRows(), c.removedRow < 4 ? 3u : 4u);
    EXPECT_EQ(matrix.selectedTag(), c.expectedTag);
    EXPECT_EQ(matrix.cellWithTag(3) == nullptr, c.removedRow == 2);
  }
}

}  // namespace
}  // namespace orvel::ui
