// What a screen reader finds in a mirrored window: GTK's own controls and the views that draw
// themselves (a program's skinned buttons, a list in a scroll view) alike have roles, names,
// states and a button's press; fields are named by their labels; a list's moving selection and a
// check box's state are told as they change.
#include <gtest/gtest.h>

#include <gtk/gtk-a11y.h>

#include <memory>
#include <string>
#include <vector>

#include "gtk_test_support.h"
#include "orvel/ui/application.h"
#include "orvel/ui/button.h"
#include "orvel/ui/gtk/presenter.h"
#include "orvel/ui/scroll_view.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui::gtk {
namespace {

// A program's own button: it draws itself, so it has no GTK button of its own.
class SkinnedButton : public Button {
 public:
  using Button::Button;
  std::string className() const override { return "SkinnedButton"; }
  void draw(Canvas&, const Rect&) override {}
};

struct Notices : TableDataSource {
  std::vector<std::string> titles{"Firmware 1.1", "Manual", "Lens update"};
  std::size_t numberOfRows(const TableView&) const override { return titles.size(); }
  PropertyValue objectValue(const TableView&, const TableColumn&, std::size_t row) const override {
    return PropertyValue(titles[row]);
  }
};

class AccessibilityOnScreen : public ::testing::Test {
 protected:
  AccessibilityOnScreen() : app(RunLoop::main()) {
    joinRunLoop();
    window = std::make_shared<Window>(Rect{100, 100, 400, 300});
    auto& content = *window->contentView();
    const auto add = [&](std::shared_ptr<View> view, int tag) {
      view->setTag(tag);
      content.addSubview(view);
      return view;
    };
    add(TextField::label({20, 260, 80, 17}, "Password:"), 1);
    password =
        std::static_pointer_cast<TextField>(add(std::make_shared<TextField>(Rect{110, 258, 200, 22}), 2));
    password->setSecure(true);
    reload = std::static_pointer_cast<SkinnedButton>(
        add(std::make_shared<SkinnedButton>(Rect{20, 210, 100, 32}, "Reload"), 3));
    reload->setAction([this](Object&) { ++reloads; });
    remember = std::static_pointer_cast<SkinnedButton>(
        add(std::make_shared<SkinnedButton>(Rect{140, 210, 120, 32}, "Remember", ButtonType::CheckBox), 4));
    add(std::make_shared<Button>(Rect{280, 210, 100, 32}, "Help"), 5);
    table = std::make_shared<TableView>(Rect{0, 0, 360, 120});
    table->setTag(6);
    auto column = std::make_shared<TableColumn>("title", 340);
    column->headerCell()->setTitle("Title");
    table->addTableColumn(column);
    table->setDataSource(&notices);
    auto scroll = std::make_shared<ScrollView>(Rect{20, 60, 360, 120});
    scroll->setDocumentView(table);
    add(scroll, 7);
    table->reloadData();
    window->makeKeyAndOrderFront();
    mirror = presenter.mirrorFor(*window);
    support::waitUntilShown(*mirror);
  }
  ~AccessibilityOnScreen() override { RunLoop::main().setOutsidePollSource(nullptr); }

  AtkObject* accessibleOf(int tag) const {
    return gtk_widget_get_accessible(mirror->widgetFor(*window->contentView()->viewWithTag(tag)));
  }
  static bool hasState(AtkObject* accessible, AtkStateType state) {
    AtkStateSet* states = atk_object_ref_state_set(accessible);
    const bool has = atk_state_set_contains_state(states, state);
    g_object_unref(states);
    return has;
  }

  Application app;
  Presenter presenter{app};
  Notices notices;
  std::shared_ptr<Window> window;
  std::shared_ptr<TextField> password;
  std::shared_ptr<SkinnedButton> reload, remember;
  std::shared_ptr<TableView> table;
  WindowMirror* mirror = nullptr;
  int reloads = 0;
};

TEST_F(AccessibilityOnScreen, EveryUsableControlHasARoleAndAName) {
  EXPECT_EQ(support::unnamedControls(*mirror, *window->contentView()), std::vector<std::string>{});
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
  EXPECT_TRUE(atk_relation_set_contains_target(relations, ATK_RELATION_LABELLED_BY, accessibleOf(1)));
  g_object_unref(relations);
}

TEST_F(AccessibilityOnScreen, ASelfDrawnButtonIsPressedAndFocusedAsGtksOwn) {
  AtkObject* accessible = accessibleOf(3);
  ASSERT_TRUE(ATK_IS_ACTION(accessible));
  ASSERT_EQ(atk_action_get_n_actions(ATK_ACTION(accessible)), 1);
  EXPECT_STREQ(atk_action_get_name(ATK_ACTION(accessible), 0), "click");
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(accessible), 0));
  EXPECT_TRUE(app.runUntil([&] { return reloads == 1; }, std::chrono::seconds(5)));

  EXPECT_FALSE(hasState(accessible, ATK_STATE_FOCUSED));
  window->makeFirstResponder(reload.get());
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
        static_cast<std::vector<std::string>*>(data)->push_back(atk_object_get_name(changed));
      }),
      &told);
  window->makeFirstResponder(table.get());
  table->selectRowIndexes({0}, false);
  mirror->refresh();
  table->selectRowIndexes({2}, false);
  mirror->refresh();
  g_signal_handler_disconnect(list, handler);
  EXPECT_EQ(told, (std::vector<std::string>{"Firmware 1.1", "Lens update"}));
  EXPECT_TRUE(hasState(list, ATK_STATE_FOCUSED));
}

}  // namespace
}  // namespace orvel::ui::gtk
