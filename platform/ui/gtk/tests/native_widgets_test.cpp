#include <gtest/gtest.h>
#include "TestPlaces.h"

#include <filesystem>
#include <string>
#include <vector>

#include "../../tests/sample_owner.h"
#include "gtk_test_support.h"
#include "orvel/ui/application.h"
#include "orvel/ui/box.h"
#include "orvel/ui/combo_box.h"
#include "orvel/ui/interface_file.h"
#include "orvel/ui/matrix.h"
#include "orvel/ui/menu.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/progress_indicator.h"
#include "orvel/ui/tab_view.h"
#include "orvel/ui/testing.h"

namespace orvel::ui::gtk {
namespace {

using support::childrenOf;

// The sample interface file's window on the screen, with the main menu as its menu bar.
class SampleWindowOnScreen : public ::testing::Test {
 protected:
  SampleWindowOnScreen() : app(RunLoop::main()) {
    joinRunLoop();
    const auto loaded = loadInterfaceFile(
        std::filesystem::path(orvel::test::sourceFolder()) / "platform/ui/tests/data/Sample.interface",
        &owner);
    if (!loaded) throw std::runtime_error(loaded.error);
    app.setMainMenu(loaded.interface->object<Menu>("mainMenu"));
    owner.window->makeKeyAndOrderFront();
    mirror = std::make_unique<WindowMirror>(*owner.window);
    mirror->show();
  }
  ~SampleWindowOnScreen() override {
    mirror.reset();
    RunLoop::main().setOutsidePollSource(nullptr);
  }

  template <typename T>
  T& find(int tag) {
    return testing::Driver(*owner.window).find<T>(tag);
  }
  GtkWidget* widget(int tag) { return mirror->widgetFor(testing::Driver(*owner.window).find(tag)); }
  // Turns the loop until the mirror's scheduled refresh and GTK's own work are done.
  void settle() { RunLoop::main().runUntilIdle(); }

  Application app;
  test::SampleOwner owner;
  std::unique_ptr<WindowMirror> mirror;
};

TEST_F(SampleWindowOnScreen, ChoicesMadeInGtkAreTheModelsChoices) {
  support::waitUntilShown(*mirror);
  // The pop-up: a combo box of the menu's items, the disabled one insensitive.
  auto& popUp = find<PopUpButton>(30);
  GtkWidget* popUpWidget = widget(30);
  ASSERT_TRUE(GTK_IS_COMBO_BOX(popUpWidget));
  GtkTreeModel* items = gtk_combo_box_get_model(GTK_COMBO_BOX(popUpWidget));
  EXPECT_EQ(gtk_tree_model_iter_n_children(items, nullptr), 3);
  GtkTreeIter third;
  ASSERT_TRUE(gtk_tree_model_iter_nth_child(items, &third, nullptr, 2));
  gboolean enabled = TRUE;
  gtk_tree_model_get(items, &third, 1, &enabled, -1);
  EXPECT_FALSE(enabled);
  gtk_combo_box_set_active(GTK_COMBO_BOX(popUpWidget), 1);
  EXPECT_EQ(popUp.titleOfSelectedItem(), "STR_SPEED_FAST");

  // The combo box: a chosen value is the field's text; typing still edits the model.
  auto& combo = find<ComboBox>(40);
  GtkWidget* comboWidget = widget(40);
  gtk_combo_box_set_active(GTK_COMBO_BOX(comboWidget), 1);
  EXPECT_EQ(combo.stringValue(), "2121");
  GtkWidget* comboEntry = gtk_bin_get_child(GTK_BIN(comboWidget));
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(comboEntry)), "2121");
  gint position = -1;
  gtk_editable_insert_text(GTK_EDITABLE(comboEntry), "3", -1, &position);
  EXPECT_EQ(combo.stringValue(), "21213");

  // The radio matrix: GTK radio buttons; a click is the model's click on the cell, with its action.
  auto& matrix = find<Matrix>(20);
  const auto radios = childrenOf(widget(20));
  ASSERT_EQ(radios.size(), 2u);
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(radios[0])));
  gtk_button_clicked(GTK_BUTTON(radios[1]));
  EXPECT_EQ(matrix.selectedTag(), 2);
  EXPECT_EQ(owner.sent, std::vector<std::string>{"mode"});
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(radios[0])));

  // The tab view: a notebook whose tab shows the model's page, whose views then get their widgets.
  auto& tabs = find<TabView>(80);
  const View& pageOne = find<View>(81);
  gtk_notebook_set_current_page(GTK_NOTEBOOK(widget(80)), 1);
  EXPECT_EQ(tabs.indexOfSelectedItem(), 1);
  EXPECT_EQ(mirror->widgetFor(pageOne), nullptr);
  ASSERT_NE(widget(82), nullptr);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(widget(82))), "STR_PAGE_TWO");

  // The menu bar: the main menu's items; choosing one, or its key with Control, performs it.
  ASSERT_NE(mirror->menuBar(), nullptr);
  const auto menus = childrenOf(mirror->menuBar());
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(menus[0])), "STR_FILE");
  const auto fileItems = childrenOf(gtk_menu_item_get_submenu(GTK_MENU_ITEM(menus[0])));
  ASSERT_EQ(fileItems.size(), 3u);
  gtk_menu_item_activate(GTK_MENU_ITEM(fileItems[0]));
  EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(mirror->gtkWindow()), GDK_KEY_e, GDK_CONTROL_MASK));
  EXPECT_EQ(owner.sent, (std::vector<std::string>{"mode", "export", "export"}));

  // Everything still sits in its frame, nothing over a neighbour; the tabs' labels are whole.
  settle();
  for (const auto& cut : support::cutTexts(*mirror, *owner.window->contentView()))
    EXPECT_FALSE(cut.starts_with("TabView")) << cut;
  EXPECT_EQ(support::misplacedWidgets(*mirror, *owner.window->contentView()), std::vector<std::string>{});
  EXPECT_EQ(support::overlappingWidgets(*mirror, *owner.window->contentView()), std::vector<std::string>{});
}

// The model changes and the loop turns: no one calls refresh(), the widgets follow.
TEST_F(SampleWindowOnScreen, ModelChangesReachTheWidgetsAsTheLoopTurns) {
  support::waitUntilShown(*mirror);
  EXPECT_FALSE(gtk_widget_get_visible(widget(103)));  // hidden while the owner has no help
  EXPECT_FALSE(gtk_widget_get_sensitive(widget(101)));
  owner.setValueForKey("hasHelp", PropertyValue(true));
  owner.setValueForKey("canNext", PropertyValue(true));
  find<PopUpButton>(30).selectItemAt(2);
  find<ProgressIndicator>(60).setDoubleValue(75);
  find<TabView>(80).selectItemAt(1);
  find<Box>(70).setTitle("Camera");
  find<Matrix>(20).selectCellWithTag(2);
  owner.code->setStringValue("42");
  owner.window->setTitle("Renamed");
  settle();

  EXPECT_TRUE(gtk_widget_get_visible(widget(103)));
  EXPECT_TRUE(gtk_widget_get_sensitive(widget(101)));
  EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(widget(30))), 2);
  EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(widget(60))), 0.75);
  EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(widget(80))), 1);
  EXPECT_NE(widget(82), nullptr);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(gtk_frame_get_label_widget(GTK_FRAME(widget(70))))), "Camera");
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(childrenOf(widget(20))[1])));
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(widget(1001))), "42");
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(mirror->gtkWindow())), "Renamed");
  // Nothing the model did was taken for a person's input.
  EXPECT_EQ(owner.sent, std::vector<std::string>{});
  EXPECT_TRUE(GTK_IS_SEPARATOR(widget(72)));
}

// A pull-down is a menu button whose menu holds the model's items; a person's choice is the model's.
TEST(PullDownOnScreen, ItsMenuChoosesTheModelsItem) {
  Application app(RunLoop::main());
  auto window = std::make_shared<Window>(Rect{0, 0, 200, 60});
  auto pullDown = std::make_shared<PopUpButton>(Rect{10, 20, 120, 26});
  pullDown->setPullsDown(true);
  pullDown->addItemsWithTitles({"Export", "Print", "Mail"});
  pullDown->itemAt(2)->setEnabled(false);
  std::vector<std::string> chosen;
  pullDown->setAction([&](Object&) { chosen.push_back(pullDown->titleOfSelectedItem()); });
  window->contentView()->addSubview(pullDown);
  WindowMirror mirror(*window);
  mirror.show();
  support::waitUntilShown(mirror);
  GtkWidget* button = mirror.widgetFor(*pullDown);
  ASSERT_TRUE(GTK_IS_MENU_BUTTON(button));
  const auto items = childrenOf(GTK_WIDGET(gtk_menu_button_get_popup(GTK_MENU_BUTTON(button))));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items[1])), "Print");
  EXPECT_FALSE(gtk_widget_get_sensitive(items[2]));
  gtk_menu_item_activate(GTK_MENU_ITEM(items[1]));
  EXPECT_EQ(chosen, std::vector<std::string>{"Print"});
  EXPECT_EQ(pullDown->indexOfSelectedItem(), 1);
  // The model's title shows on the button; its frame is kept.
  pullDown->selectItemAt(0);
  mirror.refresh();
  EXPECT_EQ(support::cutTexts(mirror, *window->contentView()), std::vector<std::string>{});
  EXPECT_EQ(support::misplacedWidgets(mirror, *window->contentView()), std::vector<std::string>{});
  const Image shot = mirror.snapshot();
  ASSERT_TRUE(shot.savePng(support::screensDir() / "gtk-pull-down.png"));
  EXPECT_EQ(support::blankControls(*window->contentView(), shot, support::rgb(shot.pixel(1, 1))),
            std::vector<std::string>{});
  EXPECT_EQ(chosen, std::vector<std::string>{"Print"});  // nothing the model did was a person's choice
}

// The titles a pop-up's widget lists: a combo box's rows or a pull-down's menu items.
std::vector<std::string> listedTitles(GtkWidget* widget) {
  std::vector<std::string> titles;
  if (GTK_IS_MENU_BUTTON(widget)) {
    for (GtkWidget* item : childrenOf(GTK_WIDGET(gtk_menu_button_get_popup(GTK_MENU_BUTTON(widget)))))
      titles.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(item)));
    return titles;
  }
  GtkTreeModel* rows = gtk_combo_box_get_model(GTK_COMBO_BOX(widget));
  GtkTreeIter row;
  for (bool more = gtk_tree_model_get_iter_first(rows, &row); more;
       more = gtk_tree_model_iter_next(rows, &row)) {
    gchar* title = nullptr;
    gtk_tree_model_get(rows, &row, 0, &title, -1);
    titles.push_back(title ? title : "");
    g_free(title);
  }
  return titles;
}

// All of a pop-up's items replaced by as many new ones: a later change of a new item shows in
// the combo box's rows and the pull-down's menu as the loop turns.
TEST(PopUpItemsOnScreen, ChangesOfItemsThatReplacedOthersShow) {
  Application app(RunLoop::main());
  joinRunLoop();
  for (const bool pullsDown : {false, true}) {
    SCOPED_TRACE(pullsDown ? "pull-down" : "pop-up");
    auto window = std::make_shared<Window>(Rect{0, 0, 200, 60});
    auto popUp = std::make_shared<PopUpButton>(Rect{10, 20, 120, 26});
    popUp->setPullsDown(pullsDown);
    popUp->addItemsWithTitles({"Export", "Print"});
    window->contentView()->addSubview(popUp);
    WindowMirror mirror(*window);
    mirror.show();
    support::waitUntilShown(mirror);
    popUp->removeAllItems();
    popUp->addItemsWithTitles({"Mail", "Share"});
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(listedTitles(mirror.widgetFor(*popUp)), (std::vector<std::string>{"Mail", "Share"}));
    popUp->itemAt(1)->setTitle("Upload");
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(listedTitles(mirror.widgetFor(*popUp)), (std::vector<std::string>{"Mail", "Upload"}));
  }
  RunLoop::main().setOutsidePollSource(nullptr);
}

// A view that draws itself looks the same on the screen as in the headless rendering: the table's
// rows, grid and texts, the form, the scroll view with its document.
TEST_F(SampleWindowOnScreen, CustomDrawingOnScreenEqualsTheHeadlessRendering) {
  support::waitUntilShown(*mirror);
  const Image onScreen = mirror->snapshot();
  const Image headless = owner.window->render();
  ASSERT_EQ(onScreen.size(), headless.size());
  for (const int tag : {90, 95, 96}) {
    ASSERT_TRUE(GTK_IS_DRAWING_AREA(widget(tag)));
    EXPECT_EQ(support::differingPixels(onScreen, headless, find<View>(tag)), 0) << "tag " << tag;
  }
}

// Only the application's ordinary windows carry the menu bar: a borderless window, a floating one
// and a panel above normal windows show none.
// Key equivalents of every printable kind reach their items with Control: letters (an upper-case
// one with Shift too), digits and punctuation such as the preferences' comma and help's question mark.
// An item's key with its modifiers chooses it (Command and Control are the Control key, a
// capital adds Shift); a key without Control or Alt is left to typing.
TEST_F(SampleWindowOnScreen, AnyKeyEquivalentWithItsModifiersChoosesItsItem) {
  struct Case {
    const char* key;
    unsigned mask;
    guint keyval;
    GdkModifierType modifiers;
    bool chooses;
  };
  const auto both = [](GdkModifierType one, GdkModifierType other) { return GdkModifierType(one | other); };
  const Case cases[] = {
      {"e", CommandKeyMask, GDK_KEY_e, GDK_CONTROL_MASK, true},
      {"Q", CommandKeyMask, GDK_KEY_q, both(GDK_CONTROL_MASK, GDK_SHIFT_MASK), true},
      {"1", CommandKeyMask, GDK_KEY_1, GDK_CONTROL_MASK, true},
      {",", CommandKeyMask, GDK_KEY_comma, GDK_CONTROL_MASK, true},
      {"?", CommandKeyMask, GDK_KEY_question, GDK_CONTROL_MASK, true},
      {"p", CommandKeyMask | AlternateKeyMask, GDK_KEY_p, both(GDK_CONTROL_MASK, GDK_MOD1_MASK), true},
      {"s", ControlKeyMask | ShiftKeyMask, GDK_KEY_s, both(GDK_CONTROL_MASK, GDK_SHIFT_MASK), true},
      {"d", AlternateKeyMask, GDK_KEY_d, GDK_MOD1_MASK, true},
      {"x", 0, GDK_KEY_x, GdkModifierType(0), false},
      {"y", ShiftKeyMask, GDK_KEY_y, GDK_SHIFT_MASK, false}};
  std::vector<std::string> chosen, expected;
  auto items = std::make_shared<Menu>("STR_APP");
  for (const Case& c : cases) {
    auto item = std::make_shared<MenuItem>(std::string("STR_") + c.key, c.key);
    item->setKeyEquivalentModifierMask(c.mask);
    item->setAction([&chosen, key = std::string(c.key)](Object&) { chosen.push_back(key); });
    items->addItem(item);
    if (c.chooses) expected.push_back(c.key);
  }
  auto top = std::make_shared<MenuItem>("STR_APP");
  top->setSubmenu(items);
  auto menu = std::make_shared<Menu>("STR_MAIN");
  menu->addItem(top);
  app.setMainMenu(menu);
  Window window({0, 0, 200, 100}, Titled | Closable);
  WindowMirror other(window);
  other.show();
  ASSERT_NE(other.menuBar(), nullptr);
  for (const Case& c : cases) {
    EXPECT_EQ(gtk_accel_groups_activate(G_OBJECT(other.gtkWindow()), c.keyval, c.modifiers), c.chooses)
        << c.key;
    // the same key with Control alone chooses only an item that asked for Control alone
    if (c.modifiers != GDK_CONTROL_MASK && c.chooses) {
      EXPECT_FALSE(gtk_accel_groups_activate(G_OBJECT(other.gtkWindow()), c.keyval, GDK_CONTROL_MASK))
          << c.key;
    }
  }
  EXPECT_EQ(chosen, expected);
}

TEST_F(SampleWindowOnScreen, OnlyOrdinaryWindowsCarryTheMenuBar) {
  struct Case {
    unsigned style;
    int level;
    bool hasMenuBar;
  };
  for (const Case c : {Case{Titled | Closable, NormalLevel, true}, Case{Borderless, NormalLevel, false},
                       Case{Titled, FloatingLevel, false}, Case{Titled, ModalPanelLevel, false}}) {
    Window window({0, 0, 120, 80}, c.style);
    window.setLevel(c.level);
    const WindowMirror other(window);
    EXPECT_EQ(other.menuBar() != nullptr, c.hasMenuBar) << "style " << c.style << ", level " << c.level;
  }
  auto sheet = std::make_shared<Window>(Rect{0, 0, 120, 80});
  app.beginSheet(sheet, *owner.window, [](int) {});
  EXPECT_EQ(WindowMirror(*sheet).menuBar(), nullptr) << "a sheet";
  app.endSheet(*sheet, 0);
}

}  // namespace
}  // namespace orvel::ui::gtk
