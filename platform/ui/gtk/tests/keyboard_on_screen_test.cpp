// A person at the X server with the keyboard alone (and the mouse where said): a field whose value
// is written back on every keystroke keeps the insertion point; the window opens with the focus in
// its first field; Tab reaches the table, the check box and the buttons, Space works them; a button
// that draws itself shows a focus ring while it has the keys; a table's
// row is selected by a click on its text; a field the program turns on takes a click and the
// typing; Escape ends a sheet, Control+W closes the window; an alert without a message is titled
// with the application's name; the default button and the focus show from the opening.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gtk_test_support.h"
#include "orvel/ui/alert.h"
#include "orvel/ui/application.h"
#include "orvel/ui/button.h"
#include "orvel/ui/canvas.h"
#include "orvel/ui/gtk/presenter.h"
#include "orvel/ui/scroll_view.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/testing.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui::gtk {
namespace {

// Holds the texts of two fields and writes each back on every change, as a page's settings do.
class Settings : public Object, public TextFieldDelegate {
 public:
  Settings() {
    for (const char* key : {"name", "key"})
      defineProperty(
          key, [this, key] { return PropertyValue(values[key]); },
          [this, key](const PropertyValue& v) { changeMember(key, values[key], v.toString()); });
  }
  void controlTextDidChange(TextField& field) override {
    setValueForKey(field.tag() == 1 ? "name" : "key", PropertyValue(field.stringValue()));
  }
  std::map<std::string, std::string> values;
};

// Rows with a check box and a name.
struct Products : TableDataSource {
  std::vector<std::pair<bool, std::string>> rows{{false, "Camera"}, {false, "Lens"}};
  std::size_t numberOfRows(const TableView&) const override { return rows.size(); }
  PropertyValue objectValue(const TableView&, const TableColumn& column, std::size_t row) const override {
    return column.identifier() == "on" ? PropertyValue(rows[row].first) : PropertyValue(rows[row].second);
  }
  void setObjectValue(TableView&, const PropertyValue& value, const TableColumn& column,
                      std::size_t row) override {
    if (column.identifier() == "on") rows[row].first = value.toBool();
  }
};

class KeyboardOnScreen : public ::testing::Test {
 protected:
  KeyboardOnScreen() : app(RunLoop::main()) {
    joinRunLoop();
    window = std::make_shared<Window>(Rect{200, 200, 380, 300});
    window->setTitle("Keys");
    auto& content = *window->contentView();
    name = std::make_shared<TextField>(Rect{20, 260, 200, 22});
    name->setTag(1);
    key = std::make_shared<TextField>(Rect{20, 228, 200, 22});
    key->setTag(2);
    key->setSecure(true);
    for (const auto& field : {name, key}) {
      field->bind("value", settings, field->tag() == 1 ? "name" : "key");
      field->setDelegate(&settings);
      content.addSubview(field);
    }
    table = std::make_shared<TableView>(Rect{0, 0, 300, 80});
    table->setTag(3);
    auto on = std::make_shared<TableColumn>("on", 24);
    on->setEditable(true);
    auto check = std::make_shared<Cell>();
    check->setButtonType(ButtonType::CheckBox);
    on->setDataCell(check);
    table->addTableColumn(on);
    table->addTableColumn(std::make_shared<TableColumn>("name", 250));
    table->setDataSource(&products);
    auto scroll = std::make_shared<ScrollView>(Rect{20, 110, 300, 100});
    scroll->setDocumentView(table);
    content.addSubview(scroll);
    remember = std::make_shared<Button>(Rect{20, 76, 200, 18}, "Remember");
    remember->setTag(4);
    remember->setButtonType(ButtonType::CheckBox);
    content.addSubview(remember);
    int tag = 5;
    for (const auto& [title, x] :
         {std::pair{"Back", 100.0}, std::pair{"Next", 190.0}, std::pair{"Cancel", 280.0}}) {
      auto button = std::make_shared<Button>(Rect{x, 16, 80, 32}, title);
      button->setTag(tag++);
      button->setAction([this, title = std::string(title)](Object&) { pressed.push_back(title); });
      content.addSubview(button);
    }
  }
  ~KeyboardOnScreen() override {
    for (const auto& field : {name, key}) {
      field->setDelegate(nullptr);
      field->unbind("value");
    }
    RunLoop::main().setOutsidePollSource(nullptr);
  }

  WindowMirror& show(Presenter& presenter) {
    window->makeKeyAndOrderFront();
    WindowMirror* mirror = presenter.mirrorFor(*window);
    EXPECT_NE(mirror, nullptr);
    support::waitUntilShown(*mirror);
    gtk_window_present(GTK_WINDOW(mirror->gtkWindow()));
    return *mirror;
  }
  void keys(const std::vector<std::string>& names) {
    std::vector<std::string> arguments{"key", "--delay", "30"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    support::xdotool(arguments);
  }
  void type(const std::string& text) { support::xdotool({"type", "--delay", "30", text}); }
  int focusedTag() const { return window->firstResponder() ? window->firstResponder()->tag() : -1; }

  Application app;
  Settings settings;
  Products products;
  std::shared_ptr<Window> window;
  std::shared_ptr<TextField> name, key;
  std::shared_ptr<TableView> table;
  std::shared_ptr<Button> remember;
  std::vector<std::string> pressed;
};

// Typing "abef", Left, Left, "cd" gives "abcdef" however often the value is written back, in a
// plain field and in a secure one; an address edited in its middle stays one address.
TEST_F(KeyboardOnScreen, AValueWrittenBackOnEveryKeyKeepsTheInsertionPoint) {
  Presenter presenter(app);
  WindowMirror& mirror = show(presenter);
  EXPECT_EQ(focusedTag(), 1) << "the window opens with the focus in its first field";
  type("abef");  // no click: the focus is in the field already
  keys({"Left", "Left"});
  type("cd");
  EXPECT_EQ(settings.values["name"], "abcdef");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(mirror.widgetFor(*name))), "abcdef");
  EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(mirror.widgetFor(*name))), 4);

  keys({"Tab"});
  EXPECT_EQ(focusedTag(), 2);
  type("10.0.0.5");
  keys({"Home", "Right", "Right", "Right"});
  type("1");
  keys({"Delete"});
  EXPECT_EQ(settings.values["key"], "10.1.0.5");
  EXPECT_EQ(key->selectedRange(), (TextRange{4, 0}));
  ASSERT_TRUE(mirror.snapshot().savePng(support::screensDir() / "gtk-written-back-fields.png"));
}

TEST_F(KeyboardOnScreen, TabReachesEveryControlAndSpaceWorksThem) {
  Presenter presenter(app);
  WindowMirror& mirror = show(presenter);
  std::vector<int> order;
  for (int i = 0; i < 6; ++i) {
    keys({"Tab"});
    order.push_back(focusedTag());
  }
  EXPECT_EQ(order, (std::vector<int>{2, 3, 4, 5, 6, 7}));
  keys({"shift+Tab"});
  EXPECT_EQ(focusedTag(), 6);
  keys({"space"});
  EXPECT_EQ(pressed, std::vector<std::string>{"Next"});
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(mirror.gtkWindow()));
  EXPECT_EQ(focus, mirror.widgetFor(*window->contentView()->viewWithTag(6))) << "GTK's focus follows";

  keys({"shift+Tab", "shift+Tab", "space"});
  EXPECT_EQ(focusedTag(), 4);
  EXPECT_EQ(remember->state(), OnState);

  // The mouse on a row's text selects the row; Space then turns its check box.
  const Rect row = table->frameOfCellAt(1, 1);
  const Point inWindow = table->convertPointToView({row.midX(), row.midY()}, nullptr);
  int originX = 0, originY = 0;
  gdk_window_get_origin(gtk_widget_get_window(mirror.gtkWindow()), &originX, &originY);
  const int x = originX + static_cast<int>(inWindow.x);
  const int y = originY + static_cast<int>(window->contentRect().height() - inWindow.y);
  support::xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
  EXPECT_EQ(table->selectedRow(), 1);
  EXPECT_FALSE(products.rows[1].first) << "a click on the text only selects";
  keys({"space"});
  EXPECT_TRUE(products.rows[1].first);
  RunLoop::main().runUntilIdle();
  ASSERT_TRUE(mirror.snapshot().savePng(support::screensDir() / "gtk-keyboard-reach.png"));
}

// A field that the program turns on while the window is open (as a page does when a switch goes
// off) takes the click and what is typed then, wherever the focus was.
// A program's own button that draws itself (as a skinned one does): white, no look of GTK's.
class PaintedButton : public Button {
 public:
  using Button::Button;
  void draw(Canvas& canvas, const Rect&) override {
    canvas.setFillColor(Color::white());
    canvas.fill(Path().rect(bounds()));
  }
};

// A button that draws itself takes the focus from Tab as GTK's own do, shows a ring while it has it
// (GTK draws none around a drawing area) and Space presses it; the ring goes with the focus.
TEST_F(KeyboardOnScreen, ASelfDrawnButtonShowsItsFocusAndSpacePressesIt) {
  auto painted = std::make_shared<PaintedButton>(Rect{240, 76, 100, 24}, "Painted");
  painted->setTag(8);
  painted->setAction([this](Object&) { pressed.push_back("Painted"); });
  window->contentView()->addSubview(painted);
  Presenter presenter(app);
  WindowMirror& mirror = show(presenter);
  ASSERT_TRUE(GTK_IS_DRAWING_AREA(mirror.widgetFor(*painted))) << "it draws itself";
  keys({"Tab", "Tab", "Tab"});
  ASSERT_EQ(focusedTag(), 4) << "the check box, on the painted button's row";
  RunLoop::main().runUntilIdle();
  const Image before = mirror.snapshot();
  keys({"Tab"});
  EXPECT_EQ(focusedTag(), 8);
  RunLoop::main().runUntilIdle();
  const Image focused = mirror.snapshot();
  ASSERT_TRUE(focused.savePng(support::screensDir() / "gtk-self-drawn-focus.png"));
  const Rect frame = painted->frame();
  EXPECT_GE(support::ringPixels(before, focused, *painted),
            static_cast<int>(2 * (frame.width() + frame.height())))
      << "a ring all round";
  EXPECT_EQ(support::differingPixels(before, focused, *painted),
            support::ringPixels(before, focused, *painted))
      << "only at the edge: the button's own drawing stays";
  keys({"space"});
  EXPECT_EQ(pressed, std::vector<std::string>{"Painted"});
  keys({"Tab"});
  EXPECT_EQ(focusedTag(), 5);
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(support::differingPixels(before, mirror.snapshot(), *painted), 0)
      << "the ring left with the focus";
}

// A window of buttons alone shows from its opening which button Return presses (a border of the
// selection colour, following the key) and which one Space presses (the focus, before any key).
TEST_F(KeyboardOnScreen, TheDefaultButtonAndTheFocusShowFromTheOpening) {
  auto panel = std::make_shared<Window>(Rect{200, 200, 300, 80});
  panel->setTitle("Buttons");
  auto cancel = std::make_shared<Button>(Rect{80, 20, 90, 32}, "Cancel");
  auto ok = std::make_shared<Button>(Rect{190, 20, 90, 32}, "OK");
  ok->setKeyEquivalent("\r");
  for (const auto& button : {cancel, ok}) panel->contentView()->addSubview(button);
  Presenter presenter(app);
  panel->makeKeyAndOrderFront();
  WindowMirror& mirror = *presenter.mirrorFor(*panel);
  support::waitUntilShown(mirror);
  const auto suggested = [&](const Button& button) {
    return gtk_style_context_has_class(gtk_widget_get_style_context(mirror.widgetFor(button)),
                                       "orvel-default") != 0;
  };
  EXPECT_EQ(panel->firstResponder(), cancel.get()) << "the first button in reading order";
  EXPECT_TRUE(gtk_widget_has_visible_focus(mirror.widgetFor(*cancel))) << "the focus shows before any key";
  EXPECT_TRUE(suggested(*ok));
  EXPECT_FALSE(suggested(*cancel));
  ok->setKeyEquivalent("");
  cancel->setKeyEquivalent("\r");
  mirror.refresh();
  EXPECT_FALSE(suggested(*ok));
  EXPECT_TRUE(suggested(*cancel));
  ASSERT_TRUE(mirror.snapshot().savePng(support::screensDir() / "gtk-default-button.png"));
}

TEST_F(KeyboardOnScreen, AFieldTurnedOnByTheProgramTakesAClickAndTheTyping) {
  key->setEnabled(false);
  Presenter presenter(app);
  WindowMirror& mirror = show(presenter);
  const struct {
    const char* name;
    View* focus;
    const char* typed;
  } cases[] = {{"focus in the first field", name.get(), "10.0.0.5"},
               {"focus on the check box", remember.get(), "10.0.0.6"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    key->setEnabled(false);
    ASSERT_TRUE(window->makeFirstResponder(c.focus));
    RunLoop::main().runUntilIdle();
    remember->setState(OffState);
    key->setEnabled(true);
    key->setStringValue("");
    RunLoop::main().runUntilIdle();
    support::pointAt(mirror, *remember);  // the pointer comes from elsewhere, as a person's does
    const auto [x, y] = support::screenPoint(mirror, *key);
    support::xdotool({"mousemove", "--sync", x, y, "click", "1"});
    EXPECT_EQ(focusedTag(), 2);
    type(c.typed);
    EXPECT_EQ(settings.values["key"], c.typed);
  }
}

TEST_F(KeyboardOnScreen, EscapeEndsASheetAndControlWClosesTheWindow) {
  Presenter presenter(app);
  show(presenter);
  auto sheet = std::make_shared<Window>(Rect{0, 0, 200, 80}, Titled);
  sheet->contentView()->addSubview(std::make_shared<Button>(Rect{100, 10, 80, 32}, "OK"));
  std::vector<int> answers;
  app.beginSheet(sheet, *window, [&](int response) { answers.push_back(response); });
  WindowMirror* sheetMirror = presenter.mirrorFor(*sheet);
  ASSERT_NE(sheetMirror, nullptr);
  support::waitUntilShown(*sheetMirror);
  gtk_window_present(GTK_WINDOW(sheetMirror->gtkWindow()));
  keys({"Escape"});
  EXPECT_TRUE(app.runUntil([&] { return !answers.empty(); }, std::chrono::seconds(5)));
  EXPECT_EQ(answers, std::vector<int>{ModalResponseAbort});

  gtk_window_present(GTK_WINDOW(presenter.mirrorFor(*window)->gtkWindow()));
  keys({"ctrl+w"});
  EXPECT_TRUE(app.runUntil([&] { return window->isClosed(); }, std::chrono::seconds(5)));
}

TEST_F(KeyboardOnScreen, AnAlertWithoutAMessageIsTitledWithTheApplicationsName) {
  Presenter presenter(app);
  show(presenter);
  std::string shownTitle;
  testing::WhenShown answer([&](testing::Driver& d) {
    WindowMirror* shown = presenter.mirrorFor(*app.modalWindow());
    if (shown) {
      shown->refresh();
      shownTitle = gtk_window_get_title(GTK_WINDOW(shown->gtkWindow()));
    }
    d.click("OK");
  });
  Alert alert;
  alert.addButtonWithTitle("OK");
  alert.runModal();
  EXPECT_TRUE(answer.ran());
  EXPECT_FALSE(shownTitle.empty());
  EXPECT_EQ(shownTitle, app.applicationName());
}

}  // namespace
}  // namespace orvel::ui::gtk
