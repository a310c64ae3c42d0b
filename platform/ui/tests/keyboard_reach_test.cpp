// Every control of a window by keyboard: Tab order, the first field at opening, Space on buttons,
// check boxes of table rows, the arrows on a table's rows, the table's cell editor, Escape on sheets and
// about boxes, Control+W.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "orvel/ui/application.h"
#include "orvel/ui/button.h"
#include "orvel/ui/matrix.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/scroll_view.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/testing.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/window.h"
#include "text_edit_cases.h"

namespace orvel::ui {
namespace {

using testing::Driver;

// Rows of a flag shown as a check box and two texts.
struct Rows : TableDataSource {
  struct Row {
    bool on = false;
    std::string name, note;
  };
  std::vector<Row> rows;
  std::size_t numberOfRows(const TableView&) const override { return rows.size(); }
  // The column's identifier picks the member, and anything other than "on" and "name" reads the
  // note. setObjectValue must follow the same rule, or an edit would land in a different member
  // from the one shown.
  PropertyValue objectValue(const TableView&, const TableColumn& column, std::size_t row) const override {
    if (column.identifier() == "on") return PropertyValue(rows[row].on);
    return PropertyValue(column.identifier() == "name" ? rows[row].name : rows[row].note);
  }
  void setObjectValue(TableView&, const PropertyValue& value, const TableColumn& column,
                      std::size_t row) override {
    if (column.identifier() == "on")
      rows[row].on = value.toBool();
    else
      (column.identifier() == "name" ? rows[row].name : rows[row].note) = value.toString();
  }
};

// A dialog as the suite's windows are laid out, read top to bottom: a button above the first field
// (tag 1), the field (2), a table in a scroll view (3), a check box (4), a pop-up (5), a radio
// matrix (6), a disabled button (7) and the row of Back (8), Next (9) and Cancel (10).
class KeyboardReach : public ::testing::Test {
 protected:
  KeyboardReach() : app(loop) {
    window = std::make_shared<Window>(Rect{100, 100, 400, 400});
    auto& content = *window->contentView();
    // Views go through this helper so that each gets its tag, by which the driver finds it. It
    // returns the plain View, hence the cast for the text field.
    const auto add = [&](std::shared_ptr<View> view, int tag) {
      view->setTag(tag);
      content.addSubview(view);
      return view;
    };
    // Heights grow upward, so this button at 360 lies above the field at 320 and comes before it
    // in reading order, although the focus starts in the field.
    add(std::make_shared<Button>(Rect{300, 360, 80, 32}, "Reset"), 1);
    field = std::static_pointer_cast<TextField>(add(std::make_shared<TextField>(Rect{20, 320, 200, 22}), 2));
    table = std::make_shared<TableView>(Rect{0, 0, 340, 120});
    table->setTag(3);
    // Tests name the columns by position: 0 is the check box, 1 the name and 2 the note.
    for (const auto& [identifier, width] :
         {std::pair{"on", 24.0}, std::pair{"name", 150.0}, std::pair{"note", 150.0}}) {
      auto column = std::make_shared<TableColumn>(identifier, width);
      column->setEditable(true);
      table->addTableColumn(column);
    }
    auto check = std::make_shared<Cell>();
    check->setButtonType(ButtonType::CheckBox);
    table->tableColumns()[0]->setDataCell(check);
    table->setDataSource(&source);
    auto scroll = std::make_shared<ScrollView>(Rect{20, 180, 340, 120});
    scroll->setDocumentView(table);
    content.addSubview(scroll);
    auto remember = std::make_shared<Button>(Rect{20, 150, 150, 18}, "Remember");
    remember->setButtonType(ButtonType::CheckBox);
    add(remember, 4);
    auto popUp = std::make_shared<PopUpButton>(Rect{20, 116, 150, 26});
    popUp->addItemWithTitle("One");
    popUp->addItemWithTitle("Two");
    add(popUp, 5);
    auto matrix = std::make_shared<Matrix>(Rect{20, 60, 150, 40});
    for (const char* title : {"First", "Second"}) {
      auto cell = std::make_shared<Cell>(title);
      cell->setButtonType(ButtonType::Radio);
      matrix->addCell(cell);
    }
    add(matrix, 6);
    auto disabled = std::make_shared<Button>(Rect{200, 60, 80, 32}, "Off");
    // A disabled control takes no focus, which is why 7 is absent from the Tab orders expected
    // below.
    disabled->setEnabled(false);
    add(disabled, 7);
    int tag = 8;
    for (const auto& [title, x] :
         {std::pair{"Back", 100.0}, std::pair{"Next", 190.0}, std::pair{"Cancel", 290.0}}) {
      auto button = std::make_shared<Button>(Rect{x, 10, 80, 32}, title);
      // The capture copies the title into a string of its own, so the action still has it after
      // the loop has ended.
      button->setAction([this, title = std::string(title)](Object&) { pressed.push_back(title); });
      add(button, tag++);
    }
    source.rows = {{false, "Camera", "one"}, {true, "Lens", "two"}};
  }

  int focusedTag() const { return window->firstResponder() ? window->firstResponder()->tag() : -1; }

  // Declared before the window and the table, so the loop, the application and the data source are
  // still there when the fixture lets go of those.
  RunLoop loop;
  Application app;
  Rows source;
  std::shared_ptr<Window> window;
  std::shared_ptr<TextField> field;
  std::shared_ptr<TableView> table;
  std::vector<std::string> pressed;
};

TEST_F(KeyboardReach, TabGoesThroughEveryControlInReadingOrderAndShiftTabBack) {
  window->makeKeyAndOrderFront();
  EXPECT_EQ(focusedTag(), 2) << "a window opens with the focus in its first field";
  Driver d(*window);
  std::vector<int> forward, backward;
  for (int i = 0; i < 9; ++i) {
    d.pressTab();
    forward.push_back(focusedTag());
  }
  // Nine controls can take the focus, so nine presses go once round: from 2 on to 10, then over
  // the end to 1 and back to 2.
  EXPECT_EQ(forward, (std::vector<int>{3, 4, 5, 6, 8, 9, 10, 1, 2}));
  for (int i = 0; i < 9; ++i) {
    d.pressBacktab();
    backward.push_back(focusedTag());
  }
  EXPECT_EQ(backward, (std::vector<int>{1, 10, 9, 8, 6, 5, 4, 3, 2}));
}

TEST_F(KeyboardReach, SpacePressesTheFocusedButtonAndAClickLeavesTheFocusInTheField) {
  window->makeKeyAndOrderFront();
  Driver d(*window);
  d.type(2, "abc");
  d.click("Next");
  EXPECT_EQ(focusedTag(), 2);
  EXPECT_TRUE(field->isEditing());
  while (focusedTag() != 10) d.pressTab();
  d.pressKey(0, " ");
  // From Cancel (10) back over Next (9) to Back (8). The recorded "Next" comes from the click
  // alone.
  d.pressBacktab();
  d.pressBacktab();
  d.pressKey(0, " ");
  EXPECT_EQ(pressed, (std::vector<std::string>{"Next", "Cancel", "Back"}));
  // The check box turns, the radio matrix takes the arrows.
  while (focusedTag() != 4) d.pressBacktab();
  d.pressKey(0, " ");
  EXPECT_EQ(d.find<Button>(4).state(), OnState);
  // Two Tabs lead past the pop-up (5) to the matrix (6), where the first Down takes row 0 and the
  // second moves to row 1.
  d.pressTab();
  d.pressTab();
  d.pressKey(kKeyCodeDownArrow);
  EXPECT_EQ(d.find<Matrix>(6).selectedRow(), 0);
  d.pressKey(kKeyCodeDownArrow);
  EXPECT_EQ(d.find<Matrix>(6).selectedRow(), 1);
  d.pressKey(kKeyCodeUpArrow);
  EXPECT_EQ(d.find<Matrix>(6).selectedRow(), 0);
}

TEST_F(KeyboardReach, SpaceTurnsTheCheckBoxOfTheSelectedRowAndAClickOnItsTextSelectsIt) {
  window->makeKeyAndOrderFront();
  Driver d(*window);
  d.clickCell(3, 1, 0);  // the row's text
  EXPECT_EQ(table->selectedRow(), 0);
  EXPECT_FALSE(source.rows[0].on) << "a click on the text only selects";
  EXPECT_EQ(focusedTag(), 3);
  d.pressKey(0, " ");
  EXPECT_TRUE(source.rows[0].on);
  d.pressKey(0, " ");
  EXPECT_FALSE(source.rows[0].on);
  d.selectRow(3, 1);
  d.pressKey(0, " ");
  EXPECT_FALSE(source.rows[1].on);
}

// The arrows, Home, End, Page Up and Page Down on a focused table of twenty rows whose delegate
// refuses row 2: where the selection starts, the keys, the row then selected.
struct RowKeys {
  const char* name;
  // A negative start means that no row is selected beforehand.
  int start;
  std::vector<int> keys;
  int row;
};

// GoogleTest calls this to print the parameter in its messages; without it the struct would appear
// as raw bytes.
void PrintTo(const RowKeys& keys, std::ostream* out) { *out << keys.name; }

class TableRowKeys : public KeyboardReach, public ::testing::WithParamInterface<RowKeys> {};

TEST_P(TableRowKeys, MoveTheSelectionAsAClickOnTheRowWould) {
  struct Heard : TableDelegate {
    int changes = 0;
    bool shouldSelectRow(TableView&, std::size_t row) override { return row != 2; }
    void selectionDidChange(TableView&) override { ++changes; }
  } heard;
  // The two rows from the fixture stay and eighteen are added. The table must then be told to
  // reload, since its row count has changed.
  source.rows.resize(20, {false, "Body", "more"});
  table->setDelegate(&heard);
  table->reloadData();
  int actions = 0;
  table->setAction([&](Object&) { ++actions; });
  window->makeKeyAndOrderFront();
  window->makeFirstResponder(table.get());
  if (GetParam().start >= 0) {
    table->selectRowIndexes({static_cast<std::size_t>(GetParam().start)}, false);
    table->scrollRowToVisible(static_cast<std::size_t>(GetParam().start));
  }
  // Selecting the start row may already have been reported, so the count begins again here. The
  // actions are not reset, so their equality with the changes below also means that a selection
  // made in code sends no action.
  heard.changes = 0;
  Driver d(*window);
  for (const int key : GetParam().keys) d.pressKey(key);
  // Down from row 1 gives 3, because the delegate refuses row 2; Down, Down, Up from 3 gives 4, 5,
  // 4.
  EXPECT_EQ(table->selectedRow(), GetParam().row);
  EXPECT_EQ(table->numberOfSelectedRows(), 1u);
  // A key that cannot move the selection must report nothing: Down on row 19 stays there with no
  // change counted.
  EXPECT_EQ(heard.changes > 0, GetParam().row != GetParam().start);
  EXPECT_EQ(actions, heard.changes) << "each move is told as a click on the row tells it";
  // The scroll view is two levels above the table. The cast to a reference throws if that nesting
  // ever changes, so the test fails there and does not read a wrong object.
  const Rect shown = dynamic_cast<ScrollView&>(*table->superview()->superview()).documentVisibleRect();
  const Rect row = table->rectOfRow(static_cast<std::size_t>(table->selectedRow()));
  EXPECT_TRUE(row.y() >= shown.y() && row.maxY() <= shown.maxY()) << "the row is scrolled into view";
  // heard is a local of this test and the table belongs to the fixture, so the delegate is taken
  // off before heard goes out of scope.
  table->setDelegate(nullptr);
}

// Nineteen-point rows in a scroll view 120 points tall: a page is five rows.
INSTANTIATE_TEST_SUITE_P(
    TableView, TableRowKeys,
    ::testing::Values(RowKeys{"DownFromNoneTakesTheFirstRow", -1, {kKeyCodeDownArrow}, 0},
                      RowKeys{"UpFromNoneTakesTheLastRow", -1, {kKeyCodeUpArrow}, 19},
                      RowKeys{"DownDownUp", 3, {kKeyCodeDownArrow, kKeyCodeDownArrow, kKeyCodeUpArrow}, 4},
                      RowKeys{"DownPassesOverARefusedRow", 1, {kKeyCodeDownArrow}, 3},
                      RowKeys{"DownStaysOnTheLastRow", 19, {kKeyCodeDownArrow}, 19},
                      RowKeys{"UpStaysOnTheFirstRow", 0, {kKeyCodeUpArrow}, 0},
                      RowKeys{"EndTakesTheLastRow", 5, {kKeyCodeEnd}, 19},
                      RowKeys{"HomeTakesTheFirstRow", 17, {kKeyCodeHome}, 0},
                      RowKeys{"PageDownMovesByAPage", 4, {kKeyCodePageDown}, 9},
                      RowKeys{"PageDownStopsAtTheLastRow", 17, {kKeyCodePageDown}, 19},
                      RowKeys{"PageUpMovesByAPage", 16, {kKeyCodePageUp}, 11},
                      RowKeys{"PageUpStopsAtTheFirstRow", 4, {kKeyCodePageUp}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Keys of the cell editor, with what the cell then holds and where its insertion point or selection
// lies.
struct CellKeys {
  const char* name;
  std::vector<std::pair<int, std::string>> keys;  // key code, characters
  const char* text;
  // Start and length; a length of 0 is a bare insertion point.
  TextRange selection;
};

class CellEditorKeys : public KeyboardReach, public ::testing::WithParamInterface<CellKeys> {};

TEST_P(CellEditorKeys, EditAtTheInsertionPoint) {
  window->makeKeyAndOrderFront();
  Driver d(*window);
  // Column 1, row 0; false leaves the text unselected, where true would select all of it.
  ASSERT_TRUE(table->editColumn(1, 0, false));  // "Camera", the insertion point at its end
  for (const auto& [code, characters] : GetParam().keys) d.pressKey(code, characters);
  ASSERT_TRUE(table->cellEdit());
  EXPECT_EQ(table->cellEdit()->text, GetParam().text);
  EXPECT_EQ(table->cellEdit()->selection, GetParam().selection);
  // Return ends the edit and stores the text through the data source, where the next line reads
  // it.
  d.pressReturn();
  EXPECT_EQ(source.rows[0].name, GetParam().text);
}

// Backspace is sent as the character 0x7f with key code 0, forward delete as a key code without
// characters.
const std::pair<int, std::string> kLeft{kKeyCodeLeftArrow, ""}, kRight{kKeyCodeRightArrow, ""},
    kHome{kKeyCodeHome, ""}, kEnd{kKeyCodeEnd, ""}, kBackspace{0, "\x7f"}, kDelete{kKeyCodeDeleteForward, ""};

// From the end of "Camera", at 6, two Lefts go to 4, and x makes "Came" + "x" + "ra" with the
// insertion point at 5. For the backspace, Home and two Rights give 2; the a before it goes,
// leaving "Cmera" with the insertion point at 1.
INSTANTIATE_TEST_SUITE_P(
    TableView, CellEditorKeys,
    ::testing::Values(CellKeys{"InsertInTheMiddle", {kLeft, kLeft, {0, "x"}}, "Camexra", {5, 0}},
                      CellKeys{"HomeThenType", {kHome, {0, "A"}}, "ACamera", {1, 0}},
                      CellKeys{"DeleteForwardAfterHome", {kHome, kDelete}, "amera", {0, 0}},
                      CellKeys{"BackspaceInTheMiddle", {kHome, kRight, kRight, kBackspace}, "Cmera", {1, 0}},
                      CellKeys{"EndAfterHome", {kHome, kEnd, {0, "s"}}, "Cameras", {7, 0}},
                      CellKeys{"RightStopsAtTheEnd", {kRight, {0, "!"}}, "Camera!", {7, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyboardReach, TheCellEditorSelectsWithShiftAndTypesOverTheSelection) {
  window->makeKeyAndOrderFront();
  Driver d(*window);
  ASSERT_TRUE(table->editColumn(1, 0, false));
  d.pressKey(kKeyCodeLeftArrow, "", ShiftKeyMask);
  d.pressKey(kKeyCodeLeftArrow, "", ShiftKeyMask);
  EXPECT_EQ(table->cellEdit()->selection, (TextRange{4, 2}));
  d.typeKeys("o");  // over "ra"
  EXPECT_EQ(table->cellEdit()->text, "Cameo");
  d.pressKey(kKeyCodeHome, "", ShiftKeyMask);
  EXPECT_EQ(table->cellEdit()->selection, (TextRange{0, 5}));
  EXPECT_TRUE(table->cellEdit()->allSelected);
  // Without Shift the arrow gives up the selection and puts the insertion point at its end, 5.
  d.pressKey(kKeyCodeRightArrow);
  EXPECT_EQ(table->cellEdit()->selection, (TextRange{5, 0}));
}

TEST_F(KeyboardReach, TabMovesTheCellEditorToTheNextEditableCellThenOn) {
  window->makeKeyAndOrderFront();
  Driver d(*window);
  // All of the text is selected, so typing replaces "Camera" and does not add to it.
  ASSERT_TRUE(table->editColumn(1, 0, true));
  d.typeKeys("Body");
  d.pressTab();
  ASSERT_TRUE(table->cellEdit());
  EXPECT_EQ(table->cellEdit()->column, 2u);
  EXPECT_EQ(table->cellEdit()->row, 0u);
  EXPECT_TRUE(table->cellEdit()->allSelected);
  d.typeKeys("new");
  d.pressTab();  // past the check box column to the next row's name
  ASSERT_TRUE(table->cellEdit());
  EXPECT_EQ(table->cellEdit()->column, 1u);
  EXPECT_EQ(table->cellEdit()->row, 1u);
  EXPECT_EQ(table->selectedRow(), 1);
  d.pressBacktab();
  EXPECT_EQ(table->cellEdit()->column, 2u);
  EXPECT_EQ(table->cellEdit()->row, 0u);
  // Tab stores the cell it leaves, so both values are in the source without Return.
  EXPECT_EQ(source.rows[0].name, "Body");
  EXPECT_EQ(source.rows[0].note, "new");
  // From the note of row 0: the name of row 1, its note, and then out of the table to the check
  // box (4).
  d.pressTab();
  d.pressTab();
  d.pressTab();  // after the last cell the focus goes on
  EXPECT_FALSE(table->cellEdit());
  EXPECT_EQ(focusedTag(), 4);
}

TEST_F(KeyboardReach, EscapeEndsASheetAndClosesAnAboutBoxAndControlWClosesAClosableWindow) {
  window->makeKeyAndOrderFront();
  auto sheet = std::make_shared<Window>(Rect{0, 0, 200, 80}, Titled);
  sheet->contentView()->addSubview(std::make_shared<Button>(Rect{100, 10, 80, 32}, "OK"));
  std::vector<int> answers;
  // The call returns with the sheet open; the answer arrives later through this function, here
  // when Escape ends the sheet.
  app.beginSheet(sheet, *window, [&](int response) { answers.push_back(response); });
  Driver(*sheet).pressEscape();
  EXPECT_EQ(answers, std::vector<int>{ModalResponseAbort});
  EXPECT_EQ(window->attachedSheet(), nullptr);

  // An about box runs modally and closes on Escape; a plain window does not.
  auto about = std::make_shared<Window>(Rect{0, 0, 200, 100}, Borderless);
  about->setClosesOnEscape(true);
  // runModalForWindow does not return until the box is closed, so the key press has to be arranged
  // beforehand; it is sent once the box is shown.
  testing::WhenShown answer([](Driver& d) { d.pressKey(kKeyCodeEscape, "\x1b"); });
  EXPECT_EQ(app.runModalForWindow(*about), ModalResponseAbort);
  EXPECT_TRUE(answer.ran());
  Driver d(*window);
  d.pressEscape();
  EXPECT_TRUE(window->isVisible());

  d.pressKey(0, "w", ControlKeyMask);
  EXPECT_TRUE(window->isClosed());
  auto fixed = std::make_shared<Window>(Rect{0, 0, 200, 100}, Titled);
  fixed->makeKeyAndOrderFront();
  Driver(*fixed).pressKey(0, "w", ControlKeyMask);
  EXPECT_FALSE(fixed->isClosed()) << "no close button, no Control+W";
}

TEST_F(KeyboardReach, AWindowCarriesTheCallersReferenceConstant) {
  EXPECT_EQ(window->referenceConstant(), 0u);
  int mark = 0;
  // The constant is an integer wide enough for a pointer, so an address can be stored and turned
  // back unchanged.
  window->setReferenceConstant(reinterpret_cast<std::uintptr_t>(&mark));
  EXPECT_EQ(reinterpret_cast<int*>(window->referenceConstant()), &mark);
}

}  // namespace
}  // namespace orvel::ui
