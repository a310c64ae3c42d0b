#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../../tests/text_edit_cases.h"
#include "gtk_test_support.h"
#include "orvel/ui/application.h"
#include "orvel/ui/clipboard.h"
#include "orvel/ui/gtk/presenter.h"
#include "orvel/ui/menu.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui::gtk {
namespace {

// A window with a field, a secure field and the application's edit menu (Control-X, C, V, A), shown
// on the test's X server, where xdotool is the person.
class EntryOnScreen : public ::testing::Test {
 protected:
  EntryOnScreen() : app(RunLoop::main()) {
    joinRunLoop();
    window = std::make_shared<Window>(Rect{100, 100, 300, 120});
    window->setTitle("Edits");
    field = std::make_shared<TextField>(Rect{20, 80, 200, 22});
    field->setFormatter(std::make_shared<test::NoExclamationFormatter>());
    secret = std::make_shared<TextField>(Rect{20, 40, 200, 22});
    secret->setSecure(true);
    window->contentView()->addSubview(field);
    window->contentView()->addSubview(secret);
    auto edit = std::make_shared<Menu>("Edit");
    for (const auto& [title, key, action] : {std::tuple{"Cut", "x", kCutAction},
                                             {"Copy", "c", kCopyAction},
                                             {"Paste", "v", kPasteAction},
                                             {"Select All", "a", kSelectAllAction}}) {
      auto item = std::make_shared<MenuItem>(title, key);
      item->setResponderAction(std::string(action));
      edit->addItem(item);
    }
    auto holder = std::make_shared<MenuItem>("Edit");
    holder->setSubmenu(edit);
    auto main = std::make_shared<Menu>();
    main->addItem(holder);
    app.setMainMenu(main);
    presenter = std::make_unique<Presenter>(app);
    window->makeKeyAndOrderFront();
    mirror = presenter->mirrorFor(*window);
    support::waitUntilShown(*mirror);
    gtk_window_present(GTK_WINDOW(mirror->gtkWindow()));
  }
  ~EntryOnScreen() override {
    window->close();
    app.setMainMenu(nullptr);
  }

  void clickInto(const TextField& into) {
    const auto [x, y] = support::screenPoint(*mirror, into);
    // No --sync: it waits (for seconds) for a move when the pointer is there already; the server
    // takes the move and the click in their order anyway.
    support::xdotool({"mousemove", x, y, "click", "1"});
  }
  // Keys pressed one after another ("Right", "shift+Right", "ctrl+v").
  void keys(const std::vector<std::string>& pressed) {
    std::vector<std::string> arguments{"key", "--delay", "20"};
    arguments.insert(arguments.end(), pressed.begin(), pressed.end());
    support::xdotool(arguments);
  }
  // What another program pasting from the desktop's clipboard receives.
  std::string clipboardOfTheDesktop() { return support::xClient({"xclip", "-o", "-selection", "clipboard"}); }

  Application app;
  std::shared_ptr<Window> window;
  std::shared_ptr<TextField> field, secret;
  std::unique_ptr<Presenter> presenter;
  WindowMirror* mirror = nullptr;
};

// The edits of the headless table, made with keys and the clipboard at the X server: the model's
// text and selection, and GTK's, are what a person expects after each.
TEST_F(EntryOnScreen, EditsHappenWhereThePersonPutTheInsertionPoint) {
  for (const test::EditCase& c : test::editCases()) {
    SCOPED_TRACE(c.name);
    field->setStringValue(c.start);
    clickInto(*field);
    for (const auto& step : c.steps) {
      std::visit(
          [&](const auto& s) {
            using Step = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<Step, test::PlaceCursor>) {
              keys({"Home"});
              if (s.at > 0) keys(std::vector<std::string>(s.at, "Right"));
            }
            if constexpr (std::is_same_v<Step, test::SelectText>) {
              keys({"Home"});
              if (s.from > 0) keys(std::vector<std::string>(s.from, "Right"));
              keys(std::vector<std::string>(s.length, "shift+Right"));
            }
            if constexpr (std::is_same_v<Step, test::TypeText>)
              support::xdotool({"type", "--delay", "30", s.text});
            if constexpr (std::is_same_v<Step, test::Backspace>) keys({"BackSpace"});
            if constexpr (std::is_same_v<Step, test::ForwardDelete>) keys({"Delete"});
            if constexpr (std::is_same_v<Step, test::PasteText>) {
              Clipboard::general().setText(s.text);
              keys({"ctrl+v"});
            }
          },
          step);
    }
    RunLoop::main().runUntil([&] { return field->stringValue() == c.text; }, std::chrono::seconds(2));
    EXPECT_EQ(field->stringValue(), c.text);
    EXPECT_EQ(field->selectedRange(), c.selection);
    GtkEditable* entry = GTK_EDITABLE(mirror->widgetFor(*field));
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), c.text);
    gint start = 0, end = 0;
    if (!gtk_editable_get_selection_bounds(entry, &start, &end))
      start = end = gtk_editable_get_position(entry);
    const TextRange shown{std::size_t(start), std::size_t(end - start)};
    EXPECT_EQ(shown, c.selection);
  }
}

// Copy and cut by the edit menu's keys reach the desktop's clipboard; a paste of several lines
// takes the first.
TEST_F(EntryOnScreen, TheEditMenusKeysUseTheDesktopsClipboard) {
  field->setStringValue("hello world");
  clickInto(*field);
  keys({"End", "shift+Left", "shift+Left", "shift+Left", "shift+Left", "shift+Left", "ctrl+x"});
  RunLoop::main().runUntil([&] { return field->stringValue() == "hello "; }, std::chrono::seconds(2));
  EXPECT_EQ(field->stringValue(), "hello ");
  EXPECT_EQ(clipboardOfTheDesktop(), "world");
  keys({"Home", "ctrl+v"});
  RunLoop::main().runUntil([&] { return field->stringValue() == "worldhello "; }, std::chrono::seconds(2));
  EXPECT_EQ(field->stringValue(), "worldhello ");
  keys({"ctrl+a", "ctrl+c"});
  EXPECT_EQ(clipboardOfTheDesktop(), "worldhello ");
  Clipboard::general().setText("one\ntwo");
  keys({"ctrl+a", "ctrl+v"});
  RunLoop::main().runUntil([&] { return field->stringValue() == "one"; }, std::chrono::seconds(2));
  EXPECT_EQ(field->stringValue(), "one");
}

// Whatever a person presses in a secure field, its text never reaches the clipboard (nor X's
// primary selection), and the edit menu's Cut and Copy stay disabled there.
TEST_F(EntryOnScreen, ASecureFieldNeverHandsItsTextToTheClipboard) {
  Clipboard::general().setText("before");
  clickInto(*secret);
  support::xdotool({"type", "--delay", "30", "hunter2"});
  keys({"ctrl+a", "ctrl+c", "ctrl+x", "shift+Delete", "ctrl+Insert"});
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(secret->stringValue(), "hunter2");
  EXPECT_EQ(clipboardOfTheDesktop(), "before");
  // The selection X offers for a middle click holds bullets, not the secret.
  EXPECT_EQ(support::xClient({"xclip", "-o", "-selection", "primary"}).find("hunter2"), std::string::npos);
  const Menu& edit = *app.mainMenu()->itemAt(0)->submenu();
  EXPECT_FALSE(edit.itemAt(0)->isEnabled());
  EXPECT_FALSE(edit.itemAt(1)->isEnabled());
  EXPECT_TRUE(edit.itemAt(2)->isEnabled());
}

}  // namespace
}  // namespace orvel::ui::gtk
