// What a screen reader is told of each kind of view: buttons by their titles, fields by their
// labels (before them on their row or just above), a list by its selected row, plain views nothing.
#include "orvel/ui/accessibility.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "orvel/ui/button.h"
#include "orvel/ui/scroll_view.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/window.h"

namespace orvel::ui {
namespace {

// A two-row data source: the column "title" reads a row's first string, a column of any other
// identifier its second. objectValue does not check the row, so it must be below numberOfRows.
struct Notices : TableDataSource {
  std::vector<std::pair<std::string, std::string>> rows{{"Firmware 1.1", "Camera"}, {"Manual", "Lens"}};
  std::size_t numberOfRows(const TableView&) const override { return rows.size(); }
  PropertyValue objectValue(const TableView&, const TableColumn& column, std::size_t row) const override {
    return PropertyValue(column.identifier() == "title" ? rows[row].first : rows[row].second);
  }
};

// Gives each test a window of 400 by 300 whose content view holds the views under test. The y axis
// runs upwards in these frames, so a label above a field has the larger y.
class Accessibility : public ::testing::Test {
 protected:
  Accessibility() : window(std::make_shared<Window>(Rect{0, 0, 400, 300})) {}
  // Returns the view with its own type, so that a test can go on to set it up after it is in the
  // window. Names are looked for among neighbouring views, so a view has to be in the tree before
  // its facts are asked.
  template <typename V>
  std::shared_ptr<V> add(std::shared_ptr<V> view) {
    window->contentView()->addSubview(view);
    return view;
  }
  std::shared_ptr<Window> window;
};

TEST_F(Accessibility, FieldsAreNamedByTheirLabels) {
  // A page's form: labels before their fields, one label above its field, one field without.
  add(TextField::label({20, 250, 80, 17}, "Name:"));
  // The label ends at x 100 and the field starts at 110; their heights, 250 to 267 and 248 to 270,
  // overlap, which puts them on one row although their y differs.
  auto name = add(std::make_shared<TextField>(Rect{110, 248, 200, 22}));
  add(TextField::label({20, 210, 80, 17}, "Password:"));
  add(TextField::label({330, 210, 60, 17}, "(8 or more)"));  // after the field: no name of it
  auto password = add(std::make_shared<TextField>(Rect{110, 208, 200, 22}));
  password->setSecure(true);
  add(TextField::label({20, 170, 200, 17}, "Folder"));
  // The label's lower edge is at 170 and the field's upper edge at 167, so it lies just above,
  // with the same left edge.
  auto folder = add(std::make_shared<TextField>(Rect{20, 145, 300, 22}));
  auto search = add(std::make_shared<TextField>(Rect{20, 40, 200, 22}));
  search->setPlaceholder("Search");
  // Has neither label nor placeholder. Its left neighbour on the row is the search field, which
  // ends at 220, so this case fails if any text field is taken for a label.
  auto bare = add(std::make_shared<TextField>(Rect{250, 40, 100, 22}));
  // A check box that turns its field on names it; labels in containers of their own still do.
  add(std::make_shared<Button>(Rect{20, 102, 120, 18}, "Gateway", ButtonType::CheckBox));
  auto gateway = add(std::make_shared<TextField>(Rect{150, 100, 120, 22}));
  auto labels = add(std::make_shared<View>(Rect{0, 0, 100, 40}));
  labels->addSubview(TextField::label({20, 12, 70, 17}, "Port"));
  auto fields = add(std::make_shared<View>(Rect{100, 0, 200, 40}));
  // Within its container the field starts at x 10, left of the label's 20 in the other one. Only
  // in the content view's coordinates does the label (20 to 90) come before the field (110 to
  // 190), so frames of different parents must be converted before they are compared.
  auto port = std::make_shared<TextField>(Rect{10, 10, 80, 22});
  fields->addSubview(port);
  const struct {
    const char* what;
    const TextField& field;
    AccessibleRole role;
    std::string name;
  } cases[] = {{"label before it", *name, AccessibleRole::Text, "Name:"},
               {"secure field", *password, AccessibleRole::PasswordText, "Password:"},
               {"label above it", *folder, AccessibleRole::Text, "Folder"},
               {"placeholder", *search, AccessibleRole::Text, "Search"},
               {"nothing", *bare, AccessibleRole::Text, ""},
               {"check box before it", *gateway, AccessibleRole::Text, "Gateway"},
               {"label in another container", *port, AccessibleRole::Text, "Port"}};
  // Each case is a field that stays enabled, so usable is expected throughout, even where the name
  // is empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const AccessibleFacts facts = accessibleFacts(c.field);
    EXPECT_EQ(facts.role, c.role);
    EXPECT_EQ(facts.name, c.name);
    EXPECT_TRUE(facts.usable);
  }
  EXPECT_EQ(labelOf(*bare), nullptr) << "the placeholder's field to its left is no label";
}

TEST_F(Accessibility, ButtonsSpeakTheirTitlesAndStates) {
  auto reload = add(std::make_shared<Button>(Rect{20, 20, 80, 32}, "Reload"));
  // Made without a title, so the tool tip set next is the only text left to name it.
  auto pictured = add(std::make_shared<Button>(Rect{120, 20, 32, 32}));
  pictured->setToolTip("Help");
  auto remember = add(std::make_shared<Button>(Rect{20, 80, 120, 18}, "Remember", ButtonType::CheckBox));
  // State 1 is the ticked state, which the check box case expects back as checked.
  remember->setState(1);
  auto off = add(std::make_shared<Button>(Rect{20, 120, 80, 32}, "Off"));
  off->setEnabled(false);
  const struct {
    const char* what;
    const Button& button;
    AccessibleRole role;
    std::string name;
    bool usable, checked;
  } cases[] = {{"push button", *reload, AccessibleRole::PushButton, "Reload", true, false},
               {"tool tip", *pictured, AccessibleRole::PushButton, "Help", true, false},
               {"check box", *remember, AccessibleRole::CheckBox, "Remember", true, true},
               {"disabled", *off, AccessibleRole::PushButton, "Off", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const AccessibleFacts facts = accessibleFacts(c.button);
    EXPECT_EQ(facts.role, c.role);
    EXPECT_EQ(facts.name, c.name);
    EXPECT_EQ(facts.usable, c.usable);
    EXPECT_EQ(facts.checked, c.checked);
  }
  // The counterpart to the buttons: a plain view takes no input, so it has no role of its own and
  // is not usable.
  const AccessibleFacts plain = accessibleFacts(*add(std::make_shared<View>(Rect{0, 0, 10, 10})));
  EXPECT_EQ(plain.role, AccessibleRole::Other);
  EXPECT_FALSE(plain.usable);
}

// A view that is no kind of control but hears keys (an about box's) is named by its window.
TEST_F(Accessibility, AViewTakingTheKeysSpeaksItsWindowsTitle) {
  // Accepting first responder is the only difference from the plain view of the test above, and it
  // is enough to turn usable to true while the role stays Other.
  struct KeyView : View {
    using View::View;
    bool acceptsFirstResponder() const override { return true; }
  };
  window->setTitle("About Quillon");
  const AccessibleFacts facts = accessibleFacts(*add(std::make_shared<KeyView>(Rect{0, 0, 10, 10})));
  EXPECT_EQ(facts.role, AccessibleRole::Other);
  EXPECT_TRUE(facts.usable);
  EXPECT_EQ(facts.name, "About Quillon");
}

// Walks through the sources of a list's name in order of precedence: the selected row, then a
// label near the list, then the column titles. The facts are asked of the scroll view but describe
// the table inside it, so the label has to be found beside the scroll view, not beside the table.
TEST_F(Accessibility, AListSpeaksItsSelectedRowThroughItsScrollView) {
  Notices notices;
  auto table = std::make_shared<TableView>(Rect{0, 0, 300, 100});
  for (const auto& [identifier, title] : {std::pair{"title", "Title"}, std::pair{"category", "Category"}}) {
    auto column = std::make_shared<TableColumn>(identifier, 150);
    column->headerCell()->setTitle(title);
    table->addTableColumn(column);
  }
  table->setDataSource(&notices);
  auto scroll = add(std::make_shared<ScrollView>(Rect{20, 20, 300, 100}));
  scroll->setDocumentView(table);
  table->reloadData();
  // Neither a selection nor a label exists yet, so the header titles are joined with a comma, in
  // column order.
  EXPECT_EQ(accessibleFacts(*scroll).name, "Title, Category") << "no selection: what the list holds";
  // Rows count from 0, so index 1 is the second row, "Manual" and "Lens".
  table->selectRowIndexes({1}, false);
  const AccessibleFacts facts = accessibleFacts(*scroll);
  EXPECT_EQ(facts.role, AccessibleRole::List);
  EXPECT_EQ(facts.name, "Manual, Lens");
  EXPECT_TRUE(facts.usable);
  EXPECT_EQ(rowText(*table, 0), "Firmware 1.1, Camera");
  table->deselectAll();
  // Spans 125 to 142, just above the scroll view's upper edge at 120. It is added only now,
  // because with it in place earlier the column titles would not have been spoken.
  add(TextField::label({20, 125, 200, 17}, "Notices"));
  EXPECT_EQ(accessibleFacts(*scroll).name, "Notices") << "no selection: the list's label";
  EXPECT_EQ(rowText(*table, 2), "") << "past the end";
}

// A check list (the notifier's firmware categories): each row a check box titled by the delegate as
// the row is drawn, beside a text column in another.
struct Categories : TableDataSource, TableDelegate {
  // Each row's title and whether it is ticked. The two reach the table by different ways: the tick
  // as the cell's value, the title through willDisplayCell.
  std::vector<std::pair<std::string, bool>> rows{{"Camera", true}, {"Lens", false}};
  std::size_t numberOfRows(const TableView&) const override { return rows.size(); }
  PropertyValue objectValue(const TableView&, const TableColumn& column, std::size_t row) const override {
    return column.identifier() == "shown" ? PropertyValue(rows[row].second) : PropertyValue("note");
  }
  // The column's one cell serves all its rows, so its title is right only after this call for the
  // row in question. Text read without it would be missing or left from another row.
  void willDisplayCell(TableView&, Cell& cell, const TableColumn& column, std::size_t row) override {
    if (column.identifier() == "shown") cell.setTitle(rows[row].first);
  }
};

// Reads rows without drawing them, so rowText can give "Camera" only if it prepares the cell
// through the delegate as drawing would. rowChecked has three answers: ticked, not ticked, and
// nullopt where the row has no visible check box.
TEST_F(Accessibility, ARowSpeaksItsCheckBoxesTitlesAndTellsTheirTick) {
  Categories categories;
  auto table = add(std::make_shared<TableView>(Rect{0, 0, 300, 100}));
  auto shown = std::make_shared<TableColumn>("shown", 150);
  auto check = std::make_shared<Cell>();
  check->setButtonType(ButtonType::CheckBox);
  shown->setDataCell(check);
  table->addTableColumn(shown);
  table->setDataSource(&categories);
  table->setDelegate(&categories);
  table->reloadData();
  EXPECT_EQ(rowText(*table, 0), "Camera");
  EXPECT_EQ(rowChecked(*table, 0), true);
  // An unticked box must give false, not nullopt, or it could not be told from a row without a
  // box.
  EXPECT_EQ(rowChecked(*table, 1), false);
  EXPECT_EQ(rowChecked(*table, 2), std::nullopt) << "past the end";
  // This column keeps its default cell, so it adds its value "note" to the row's text but has no
  // say in the tick.
  table->addTableColumn(std::make_shared<TableColumn>("note", 100));
  EXPECT_EQ(rowText(*table, 1), "Lens, note");
  // A hidden column drops out of both answers: the text loses "Lens" and, as the only check box
  // was there, the tick becomes nullopt.
  shown->setHidden(true);
  EXPECT_EQ(rowText(*table, 1), "note");
  EXPECT_EQ(rowChecked(*table, 1), std::nullopt) << "no check box shows";
}

}  // namespace
}  // namespace orvel::ui
