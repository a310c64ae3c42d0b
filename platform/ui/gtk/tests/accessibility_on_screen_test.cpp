// What a screen reader finds in a mirrored window: GTK's own controls and the views that draw
// themselves (a program's skinned buttons, a list in a scroll view) alike have roles, names,
// states and a button's press; fields are named by their labels; a list's moving selection and a
// check box's state are told as they change.
#include <gtest/gtest.h>

#include <gtk/gtk-a11y.h>

#include <memory>
#include <string>
#include <vector>

#include "accessible_sample.h"
#include "gtk_test_support.h"
#include "orvel/ui/application.h"
#include "orvel/ui/gtk/presenter.h"

namespace orvel::ui::gtk {
namespace {

class AccessibilityOnScreen : public ::testing::Test {
 protected:
  AccessibilityOnScreen() : app(RunLoop::main()) {
    joinRunLoop();
    window = sample::accessibleSample(notices);
    auto& content = *window->contentView();
    reload = static_cast<sample::SkinnedButton*>(content.viewWithTag(3));
    remember = static_cast<sample::SkinnedButton*>(content.viewWithTag(4));
    table = static_cast<TableView*>(content.viewWithTag(6));
    reload->setAction([this](Object&) { ++reloads; });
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
        static_cast<std::vector<std::string>*>(data)->push_back(atk_object_get_name(changed));
      }),
      &told);
  window->makeFirstResponder(table);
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
