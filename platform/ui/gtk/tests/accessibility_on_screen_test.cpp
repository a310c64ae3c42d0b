// What a screen reader finds in a mirrored window: GTK's own controls and the views that draw
// themselves (a program's skinned buttons, a list in a scroll view) alike have roles, names,
// states and a button's press; fields are named by their labels; a list's moving selection and a
// check box's state are told as they change; a list's rows are its children, made as they are asked
// for, with the selection and the focused row told as GTK's lists tell them.
#include <gtest/gtest.h>

#include <gtk/gtk-a11y.h>

#include <memory>
#include <string>
#include <vector>

#include "orvel/ui/view.h"

#include "accessible_sample.h"
#include "gtk_test_support.h"
#include "orvel/ui/application.h"
#include "orvel/ui/counted_rows.h"
#include "orvel/ui/gtk/presenter.h"

namespace orvel::ui::gtk {
namespace {

// Each test works on the accessible objects inside the test's own process, with no bus between.
// The fixture shows the sample window, keeps pointers to its two skinned buttons and its table,
// and reads the GTK side through the window's mirror. A test changes the model, calls
// `mirror->refresh()` to carry the change to the widgets, then asks the accessible object or
// checks which signals it sent. Presses and choices made through ATK go the other way, from the
// accessible object into the model.
class AccessibilityOnScreen : public ::testing::Test {
 protected:
  AccessibilityOnScreen() : app(RunLoop::main()) {
    joinRunLoop();
    window = sample::accessibleSample(notices);
    auto& content = *window->contentView();
    // The casts are unchecked, so tags 3, 4 and 6 must keep their types in `accessibleSample`. Tag
    // 6 is the table inside the scroll view, found from the content view all the same.
    reload = static_cast<sample::SkinnedButton*>(content.viewWithTag(3));
    remember = static_cast<sample::SkinnedButton*>(content.viewWithTag(4));
    table = static_cast<TableView*>(content.viewWithTag(6));
    reload->setAction([this](Object&) { ++reloads; });
    window->makeKeyAndOrderFront();
    mirror = presenter.mirrorFor(*window);
    support::waitUntilShown(*mirror);
  }
  // The main run loop outlives the fixture, so its outside poll source is cleared before the next
  // test starts.
  ~AccessibilityOnScreen() override { RunLoop::main().setOutsidePollSource(nullptr); }

  // The result is borrowed from the widget, so callers don't unref it. The tag must exist in the
  // window, since the view found is dereferenced at once.
  AtkObject* accessibleOf(int tag) const {
    return gtk_widget_get_accessible(mirror->widgetFor(*window->contentView()->viewWithTag(tag)));
  }
  // The list's row, as a screen reader holds it (the caller unrefs it).
  AtkObject* row(int index) const { return atk_object_ref_accessible_child(accessibleOf(7), index); }
  // ATK hands out a reference to the state set, so the answer is taken before the set is released.
  // Each call asks anew, which lets a test compare the state before and after a refresh.
  static bool hasState(AtkObject* accessible, AtkStateType state) {
    AtkStateSet* states = atk_object_ref_state_set(accessible);
    const bool has = atk_state_set_contains_state(states, state);
    g_object_unref(states);
    return has;
  }

  // Members go in reverse order: the fixture lets go of the window before `notices`, which the
  // table reads through a plain pointer, and the presenter goes before the application it was made
  // with.
  Application app;
  Presenter presenter{app};
  sample::Notices notices;
  std::shared_ptr<Window> window;
  // The window's own.
  sample::SkinnedButton* reload = nullptr;
  sample::SkinnedButton* remember = nullptr;
  TableView* table = nullptr;
  WindowMirror* mirror = nullptr;
  int reloads = 0;
};

TEST_F(AccessibilityOnScreen, EveryUsableControlHasARoleAndAName) {
  EXPECT_EQ(support::unnamedControls(*mirror, *window->contentView()), std::vector<std::string>{});
  // The list is looked up by tag 7, the scroll view, not by the table's tag 6. With no row
  // selected its name is the column's header, "Title"; the password field has no text of its own
  // and takes the label's.
  const struct {
    int tag;
    AtkRole role;
    std::string name;
  } cases[] = {{2, ATK_ROLE_PASSWORD_TEXT, "Password:"},
               {3, ATK_ROLE_PUSH_BUTTON, "Reload"},
               {4, ATK_ROLE_CHECK_BOX, "Remember"},
               {5, ATK_ROLE_PUSH_BUTTON, "Help"},
               {7, ATK_ROLE_LIST, "Title"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    AtkObject* accessible = accessibleOf(c.tag);
    EXPECT_EQ(atk_object_get_role(accessible), c.role) << atk_role_get_name(atk_object_get_role(accessible));
    EXPECT_STREQ(atk_object_get_name(accessible), c.name.c_str());
    EXPECT_TRUE(hasState(accessible, ATK_STATE_FOCUSABLE));
  }
  // The field's label is its labeller.
  AtkRelationSet* relations = atk_object_ref_relation_set(accessibleOf(2));
  // The name alone could be a copied string; the relation shows that the field points at the
  // label's own accessible object.
  EXPECT_TRUE(atk_relation_set_contains_target(relations, ATK_RELATION_LABELLED_BY, accessibleOf(1)));
  g_object_unref(relations);
}

TEST_F(AccessibilityOnScreen, ASelfDrawnButtonIsPressedAndFocusedAsGtksOwn) {
  AtkObject* accessible = accessibleOf(3);
  ASSERT_TRUE(ATK_IS_ACTION(accessible));
  ASSERT_EQ(atk_action_get_n_actions(ATK_ACTION(accessible)), 1);
  EXPECT_STREQ(atk_action_get_name(ATK_ACTION(accessible), 0), "click");
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(accessible), 0));
  // The press may reach the button's action at a later turn of the loop, so the loop runs until
  // the count is 1, for five seconds at most.
  EXPECT_TRUE(app.runUntil([&] { return reloads == 1; }, std::chrono::seconds(5)));

  EXPECT_FALSE(hasState(accessible, ATK_STATE_FOCUSED));
  // The focus is set in the model, and GTK's side learns of it at the refresh. The check box below
  // goes the same way.
  window->makeFirstResponder(reload);
  mirror->refresh();
  EXPECT_TRUE(hasState(accessible, ATK_STATE_FOCUSED));
  EXPECT_FALSE(hasState(accessibleOf(4), ATK_STATE_CHECKED));
  remember->setState(1);
  mirror->refresh();
  EXPECT_TRUE(hasState(accessibleOf(4), ATK_STATE_CHECKED));
}

TEST_F(AccessibilityOnScreen, AListTellsItsSelectedRowAsItMoves) {
  AtkObject* list = accessibleOf(7);
  std::vector<std::string> told;
  const gulong handler = g_signal_connect(
      list, "property-change::accessible-name", G_CALLBACK(+[](AtkObject* changed, gpointer, gpointer data) {
        // The name belongs to the accessible object and changes with the selection, so it is
        // copied into a string as the signal arrives.
        static_cast<std::vector<std::string>*>(data)->push_back(atk_object_get_name(changed));
      }),
      &told);
  window->makeFirstResponder(table);
  table->selectRowIndexes({0}, false);
  mirror->refresh();
  // The selection jumps from row 0 to row 2, so "Manual" in between must not be told.
  table->selectRowIndexes({2}, false);
  mirror->refresh();
  // The handler holds a pointer to the local `told`, so it is disconnected before the test ends.
  g_signal_handler_disconnect(list, handler);
  EXPECT_EQ(told, (std::vector<std::string>{"Firmware 1.1", "Lens update"}));
  EXPECT_TRUE(hasState(list, ATK_STATE_FOCUSED));
}

TEST_F(AccessibilityOnScreen, AListsRowsAreItsChildrenNamedByTheirTextsAndChosenThroughItsSelection) {
  AtkObject* list = accessibleOf(7);
  EXPECT_TRUE(hasState(list, ATK_STATE_MANAGES_DESCENDANTS));
  ASSERT_EQ(atk_object_get_n_accessible_children(list), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    AtkObject* shown = row(i);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(atk_object_get_role(shown), ATK_ROLE_LIST_ITEM);
    EXPECT_EQ(atk_object_get_name(shown), notices.titles[static_cast<std::size_t>(i)]);
    EXPECT_EQ(atk_object_get_index_in_parent(shown), i);
    EXPECT_EQ(atk_object_get_parent(shown), list);
    EXPECT_TRUE(hasState(shown, ATK_STATE_SHOWING));
    EXPECT_FALSE(hasState(shown, ATK_STATE_SELECTED));
    g_object_unref(shown);
  }
  // Rows count from 0, so with three of them index 3 is the first past the end and gives null.
  EXPECT_EQ(atk_object_ref_accessible_child(list, 3), nullptr);

  ASSERT_TRUE(ATK_IS_SELECTION(list));
  AtkSelection* selection = ATK_SELECTION(list);
  EXPECT_EQ(atk_selection_get_selection_count(selection), 0);
  // The choice reaches the table without a refresh. The refused index 3 after it must leave row 2
  // selected.
  EXPECT_TRUE(atk_selection_add_selection(selection, 2));
  EXPECT_FALSE(atk_selection_add_selection(selection, 3));
  EXPECT_EQ(table->selectedRow(), 2);
  EXPECT_EQ(atk_selection_get_selection_count(selection), 1);
  EXPECT_TRUE(atk_selection_is_child_selected(selection, 2));
  AtkObject* chosen = atk_selection_ref_selection(selection, 0);
  AtkObject* last = row(2);
  // Asking for the same row twice gives the same object, with a reference for each request.
  // `chosen` is released below, while `last` is held on to see what becomes of its row.
  EXPECT_EQ(chosen, last);
  EXPECT_TRUE(hasState(last, ATK_STATE_SELECTED));
  g_object_unref(chosen);
  EXPECT_TRUE(atk_selection_clear_selection(selection));
  EXPECT_EQ(table->selectedRow(), -1);

  // A row that leaves the list is defunct for the screen reader that still holds it.
  notices.titles.pop_back();
  // The table isn't told when the titles change, so it must reload before the refresh. Rows 0 and
  // 1 remain, and `last` stood for row 2.
  table->reloadData();
  mirror->refresh();
  EXPECT_EQ(atk_object_get_n_accessible_children(list), 2);
  EXPECT_TRUE(hasState(last, ATK_STATE_DEFUNCT));
  g_object_unref(last);
}

// What a screen reader hears as a list's selection moves by the keyboard.
struct Heard {
  // One list for every kind of signal, so that a test checks their order as well as their content.
  std::vector<std::string> told;
  // `G_CALLBACK` drops the types, so these parameters must match those the signal passes; the same
  // holds for the two handlers below.
  static void state(AtkObject* row, gchar* name, gboolean on, gpointer data) {
    static_cast<Heard*>(data)->told.push_back(std::string(atk_object_get_name(row)) + ": " + name +
                                              (on ? " on" : " off"));
  }
  static void activeDescendant(AtkObject*, gpointer row, gpointer data) {
    static_cast<Heard*>(data)->told.push_back(std::string("active ") + atk_object_get_name(ATK_OBJECT(row)));
  }
  static void selectionChanged(AtkObject*, gpointer data) {
    static_cast<Heard*>(data)->told.push_back("selection changed");
  }
};

TEST_F(AccessibilityOnScreen, AListTellsItsSelectedAndFocusedRowAsGtksListsDo) {
  window->makeFirstResponder(table);
  table->selectRowIndexes({0}, false);
  mirror->refresh();
  AtkObject* list = accessibleOf(7);
  // The references keep these row objects alive, so the handlers connected below sit on the very
  // objects that later tell the change.
  AtkObject* rows[] = {row(0), row(1), row(2)};
  EXPECT_TRUE(hasState(rows[0], ATK_STATE_SELECTED));
  EXPECT_TRUE(hasState(rows[0], ATK_STATE_FOCUSED));
  Heard heard;
  std::vector<std::pair<gpointer, gulong>> handlers;
  for (AtkObject* shown : rows)
    handlers.emplace_back(shown, g_signal_connect(shown, "state-change", G_CALLBACK(Heard::state), &heard));
  handlers.emplace_back(
      list, g_signal_connect(list, "active-descendant-changed", G_CALLBACK(Heard::activeDescendant), &heard));
  handlers.emplace_back(
      list, g_signal_connect(list, "selection-changed", G_CALLBACK(Heard::selectionChanged), &heard));

  // One step down moves from row 0 to row 1. The selection is told first, old row before new, then
  // the focus in the same order, and the active row last.
  window->keyDown({kKeyCodeDownArrow, "", 0});
  mirror->refresh();
  EXPECT_EQ(heard.told, (std::vector<std::string>{"Firmware 1.1: selected off", "Manual: selected on",
                                                  "selection changed", "Firmware 1.1: focused off",
                                                  "Manual: focused on", "active Manual"}));
  EXPECT_FALSE(hasState(rows[0], ATK_STATE_SELECTED));
  EXPECT_TRUE(hasState(rows[1], ATK_STATE_SELECTED));
  EXPECT_TRUE(hasState(rows[1], ATK_STATE_FOCUSED));
  // Without the focus the row stays selected, not focused.
  heard.told.clear();
  window->makeFirstResponder(nullptr);
  mirror->refresh();
  EXPECT_EQ(heard.told, std::vector<std::string>{"Manual: focused off"});
  EXPECT_TRUE(hasState(rows[1], ATK_STATE_SELECTED));
  EXPECT_FALSE(hasState(rows[1], ATK_STATE_FOCUSED));
  // Handlers go first, while the rows are still referenced and `heard` still exists.
  for (const auto& [object, handler] : handlers) g_signal_handler_disconnect(object, handler);
  for (AtkObject* shown : rows) g_object_unref(shown);
}

// Rows with a tick each, ticked by Space on the selected row.
struct TickedRows : TableDataSource {
  std::vector<std::pair<std::string, bool>> rows{{"Lumetra", false}, {"Nimbrel", true}};
  std::size_t numberOfRows(const TableView&) const override { return rows.size(); }
  PropertyValue objectValue(const TableView&, const TableColumn& column, std::size_t row) const override {
    // The tick column gets a bool and any other column the name, so one row serves both as text
    // and as check box.
    return column.identifier() == "tick" ? PropertyValue(rows[row].second) : PropertyValue(rows[row].first);
  }
  // The column is not looked at: whatever is written becomes the row's tick.
  void setObjectValue(TableView&, const PropertyValue& value, const TableColumn&, std::size_t row) override {
    rows[row].second = value.toBool();
  }
};

TEST_F(AccessibilityOnScreen, AListsRowsTellTheirTicks) {
  TickedRows ticked;
  auto tick = std::make_shared<TableColumn>("tick", 20);
  auto box = std::make_shared<Cell>();
  box->setButtonType(ButtonType::CheckBox);
  tick->setDataCell(box);
  tick->setEditable(true);
  table->addTableColumn(tick);
  table->setDataSource(&ticked);
  table->reloadData();
  window->makeFirstResponder(table);
  table->selectRowIndexes({0}, false);
  mirror->refresh();
  AtkObject* rows[] = {row(0), row(1)};
  for (AtkObject* shown : rows) EXPECT_TRUE(hasState(shown, ATK_STATE_CHECKABLE));
  EXPECT_FALSE(hasState(rows[0], ATK_STATE_CHECKED));
  EXPECT_TRUE(hasState(rows[1], ATK_STATE_CHECKED));
  Heard heard;
  const gulong handler = g_signal_connect(rows[0], "state-change", G_CALLBACK(Heard::state), &heard);
  // Space on selected row 0 turns its tick from false to true, and the write arrives through
  // `setObjectValue`.
  window->keyDown({0, " ", 0});
  mirror->refresh();
  EXPECT_TRUE(ticked.rows[0].second);
  EXPECT_EQ(heard.told, std::vector<std::string>{"Lumetra: checked on"});
  EXPECT_TRUE(hasState(rows[0], ATK_STATE_CHECKED));
  g_signal_handler_disconnect(rows[0], handler);
  for (AtkObject* shown : rows) g_object_unref(shown);
  // `ticked` ends with this test but the table doesn't, so the table returns to `notices`. The
  // tick column goes first, because `notices` answers every column with a title.
  table->removeTableColumn(*tick);
  table->setDataSource(&notices);
  table->reloadData();
  mirror->refresh();
}

// A list of 10,000 rows is read as a screen reader reads it: the count, the row asked for, the
// rows in sight; moving through it by the keyboard makes no more rows than those it passes.
TEST_F(AccessibilityOnScreen, ALongListMakesOnlyTheRowsAskedFor) {
  testing::CountedRows many;
  many.rows = 10'000;
  table->setDataSource(&many);
  table->reloadData();
  window->makeFirstResponder(table);
  table->selectRowIndexes({0}, false);
  mirror->refresh();
  // Drawing asks for rows too, so the first drawing is waited for before the count is set to zero.
  support::waitUntilDrawnAgain(*mirror);
  many.asked = 0;
  AtkObject* list = accessibleOf(7);
  EXPECT_EQ(atk_object_get_n_accessible_children(list), 10'000);
  AtkObject* first = row(0);
  AtkObject* end = row(9'999);
  EXPECT_STREQ(atk_object_get_name(end), "Notice 9999");
  EXPECT_TRUE(hasState(first, ATK_STATE_SHOWING));
  EXPECT_FALSE(hasState(end, ATK_STATE_SHOWING));
  for (int i = 0; i < 20; ++i) {
    window->keyDown({kKeyCodeDownArrow, "", 0});
    mirror->refresh();
  }
  // Twenty steps down from row 0 end on row 20.
  EXPECT_EQ(table->selectedRow(), 20);
  AtkObject* focused = row(20);
  EXPECT_TRUE(hasState(focused, ATK_STATE_FOCUSED));
  // The bound leaves room for several requests per row passed and for redrawing, yet stays far
  // below the 10,000 that reading the whole list would take.
  EXPECT_LT(many.asked, 200u);
  g_object_unref(focused);
  g_object_unref(end);
  g_object_unref(first);
  table->setDataSource(&notices);
  table->reloadData();
  mirror->refresh();
}

// A closed window's widgets go at a later turn of the loop, telling a screen reader of their focus
// as they go; the program may have let the list's rows go with the window by then.
TEST_F(AccessibilityOnScreen, AClosedWindowsListAsksNothingOfItsRows) {
  testing::CountedRows counted;
  counted.rows = 3;
  table->setDataSource(&counted);
  table->reloadData();
  window->makeFirstResponder(table);
  table->selectRowIndexes({0}, false);
  mirror->refresh();
  // Both objects are fetched before the close. The list's is borrowed from its widget, which is
  // still there below because the loop doesn't turn in between.
  AtkObject* list = accessibleOf(7);
  AtkObject* first = row(0);
  window->close();
  // Set to zero after the close, so what counts is what the questions below ask of the rows.
  counted.asked = 0;
  EXPECT_FALSE(hasState(list, ATK_STATE_FOCUSED));
  // The names themselves don't matter here; the calls are made to see that they ask nothing of the
  // data source.
  atk_object_get_name(list);
  atk_object_get_name(first);
  EXPECT_TRUE(hasState(first, ATK_STATE_DEFUNCT));
  // The source still has its three rows, so a count of 0 shows that the list no longer goes to it.
  EXPECT_EQ(atk_object_get_n_accessible_children(list), 0);
  EXPECT_EQ(counted.asked, 0u);
  g_object_unref(first);
}

}  // namespace
}  // namespace orvel::ui::gtk
