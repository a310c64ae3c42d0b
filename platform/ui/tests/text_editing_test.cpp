/*
 * Puts text fields through typing, deleting, selecting and pasting, then checks the text, the
 * selection and the clipboard. The fixture builds a key window with a field whose formatter
 * refuses exclamation marks (tag 1), a secure field (tag 2) and an Edit menu. A Driver reaches
 * fields by tag and menu items by path, so the tests go the way a person's input goes. The shared
 * table of cases runs through one parameterized test; the other tests cover what needs its own
 * setup, such as bindings, length limits and menu states. The general clipboard is reached through
 * a static accessor, so the fixture empties it at the start and resets it at the end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "orvel/ui/application.h"
#include "orvel/ui/clipboard.h"
#include "orvel/ui/menu.h"
#include "orvel/ui/testing.h"
#include "orvel/ui/text_field.h"
#include "text_edit_cases.h"

namespace orvel::ui {
namespace {

using testing::Driver;

// A window with a field under edit test, a secure field and the edit menu of a main menu.
class TextEditing : public ::testing::Test {
 protected:
  TextEditing() : app(loop) {
    window = std::make_shared<Window>(Rect{100, 100, 300, 120});
    field = std::make_shared<TextField>(Rect{20, 80, 200, 22});
    field->setTag(1);
    field->setFormatter(std::make_shared<test::NoExclamationFormatter>());
    secret = std::make_shared<TextField>(Rect{20, 40, 200, 22});
    secret->setTag(2);
    secret->setSecure(true);
    window->contentView()->addSubview(field);
    window->contentView()->addSubview(secret);
    auto edit = std::make_shared<Menu>("Edit");
    // The first element spells out its type and the braced pairs after it take the type deduced
    // from it, so it must stay a std::pair.
    for (const auto& [title, action] : {std::pair{"Cut", kCutAction},
                                        {"Copy", kCopyAction},
                                        {"Paste", kPasteAction},
                                        {"Select All", kSelectAllAction}}) {
      auto item = std::make_shared<MenuItem>(title);
      item->setResponderAction(std::string(action));
      edit->addItem(item);
    }
    auto holder = std::make_shared<MenuItem>("Edit");
    holder->setSubmenu(edit);
    auto main = std::make_shared<Menu>();
    main->addItem(holder);
    app.setMainMenu(main);
    window->makeKeyAndOrderFront();
    // Starts each test with nothing to paste; the secure field test relies on this when it expects
    // an empty clipboard after refused copies.
    Clipboard::general().setText("");
  }
  ~TextEditing() override { Clipboard::setGeneral(nullptr); }

  // Looks only in the submenu of the main menu's first item, so the title must be one of the four
  // added in the constructor.
  bool enabled(const std::string& title) const {
    const Menu& edit = *app.mainMenu()->itemAt(0)->submenu();
    return edit.itemAt(static_cast<std::size_t>(edit.indexOfItemWithTitle(title)))->isEnabled();
  }

  // Stands before the application, which is constructed with it: members are built in this order
  // and destroyed in reverse, so the loop outlives its user.
  RunLoop loop;
  Application app;
  std::shared_ptr<Window> window;
  std::shared_ptr<TextField> field, secret;
};

// Every case gets a new fixture, so no text, selection or clipboard carries over from one to the
// next.
class EditTable : public TextEditing, public ::testing::WithParamInterface<test::EditCase> {};

// Each edit happens where the person put the insertion point or selection, and the field ends with
// the text and selection a person expects; a refused edit changes nothing.
TEST_P(EditTable, EditsAtTheInsertionPoint) {
  const test::EditCase& c = GetParam();
  field->setStringValue(c.start);
  Driver d(*window);
  for (const auto& step : c.steps) {
    // The lambda is compiled once for each kind of step and keeps only the matching branch, which
    // is why a branch may read members the other kinds lack. A new kind of step needs its own line
    // here, or it would compile and do nothing.
    std::visit(
        [&](const auto& s) {
          using Step = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<Step, test::PlaceCursor>) d.placeCursor(1, s.at);
          if constexpr (std::is_same_v<Step, test::SelectText>) d.selectText(1, s.from, s.length);
          if constexpr (std::is_same_v<Step, test::TypeText>) d.type(1, s.text);
          if constexpr (std::is_same_v<Step, test::Backspace>) d.deleteBackward(1);
          if constexpr (std::is_same_v<Step, test::ForwardDelete>) d.deleteForward(1);
          if constexpr (std::is_same_v<Step, test::PasteText>) {
            // Goes through the clipboard and the menu instead of the driver's paste, so the item
            // must also be enabled. No tag is given: the paste lands in the focused field, so a
            // case needs a step on the field first.
            Clipboard::general().setText(s.text);
            d.chooseMenuItem("Edit/Paste");
          }
        },
        step);
  }
  EXPECT_EQ(field->stringValue(), c.text);
  EXPECT_EQ(field->selectedRange(), c.selection);
  // The selection is compared before Tab moves on from the field; the object value is compared
  // after it, and must agree with the text shown.
  d.pressTab();
  EXPECT_EQ(field->objectValue().toString(), c.text);
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(TextField, EditTable, ::testing::ValuesIn(test::editCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextEditing, CharactersAreCountedNotBytes) {
  Driver d(*window);
  field->setStringValue("née");
  // Position 2 is after the é, though that is byte 3 in UTF-8. Deleting takes both bytes of the é
  // and leaves the insertion point at 1, where the ü goes in.
  d.placeCursor(1, 2);
  d.deleteBackward(1);
  EXPECT_EQ(field->stringValue(), "ne");
  d.type(1, "ü");
  EXPECT_EQ(field->stringValue(), "nüe");
  EXPECT_EQ(field->selectedRange(), (TextRange{2, 0}));
  // The text has three characters, so a selection from 2 to 4 runs past its end; counted in bytes
  // it would have fitted.
  EXPECT_THROW(d.selectText(1, 2, 2), testing::Refused);
}

// The formatter's cleaned text keeps what followed the edit after the insertion point.
TEST_F(TextEditing, ACleanedTextKeepsTheInsertionPointBeforeWhatFollowed) {
  class Upper : public Formatter {
    bool isPartialStringValid(const std::string& partial, std::optional<std::string>& replacement,
                              std::string&) const override {
      // Drops spaces and raises the rest to capitals. The cast to unsigned char is needed because
      // toupper is undefined for negative values other than EOF.
      std::string cleaned;
      for (const char c : partial)
        if (c != ' ') cleaned += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (cleaned == partial) return true;
      // Returning false with a replacement offers a text to use instead; returning false without
      // one, as the fixture's formatter does, is a plain refusal.
      replacement = cleaned;
      return false;
    }
  };
  field->setFormatter(std::make_shared<Upper>());
  field->setStringValue("ABCD");
  Driver d(*window);
  d.placeCursor(1, 2);
  // The cleaned text is six characters long and two of them, CD, followed the edit, so the
  // insertion point is 6 - 2 = 4. Counting the three typed characters would give 5.
  d.type(1, "x y");
  EXPECT_EQ(field->stringValue(), "ABXYCD");
  EXPECT_EQ(field->selectedRange(), (TextRange{4, 0}));
}

// A value bound to the field and written back on every keystroke (as a page's settings are)
// leaves the insertion point and selection where the person put them; a value that differs from the
// text keeps them, cut to the new text.
TEST_F(TextEditing, AValueWrittenBackDuringTheEditKeepsTheInsertionPoint) {
  // Plays both model and delegate: every change of the text is written to its property, which the
  // binding carries back into the field while the edit is still going on.
  class Owner : public Object, public TextFieldDelegate {
   public:
    Owner() {
      defineProperty(
          "name", [this] { return PropertyValue(name); },
          [this](const PropertyValue& v) { changeMember("name", name, v.toString()); });
    }
    void controlTextDidChange(TextField& changed) override {
      const std::string text = changed.stringValue();
      // Cuts at eight bytes, which equals eight characters only because this test types plain
      // ASCII.
      setValueForKey("name", PropertyValue(text.size() > 8 ? text.substr(0, 8) : text));
    }
    std::string name;
  };
  Owner owner;
  field->bind("value", owner, "name");
  field->setDelegate(&owner);
  Driver d(*window);
  d.type(1, "abef");
  d.placeCursor(1, 2);
  d.type(1, "cd");
  EXPECT_EQ(field->stringValue(), "abcdef");
  EXPECT_EQ(field->selectedRange(), (TextRange{4, 0}));
  d.selectText(1, 1, 2);
  owner.setValueForKey("name", PropertyValue("abcdef"));
  EXPECT_EQ(field->selectedRange(), (TextRange{1, 2}));
  // The owner cuts the text to eight characters: the insertion point stays where it was.
  d.placeCursor(1, 3);
  // Typing at 3 makes "abcxyzdef", nine characters; the owner drops the last one, and the
  // insertion point stays at 3 + 3 = 6.
  d.type(1, "xyz");
  EXPECT_EQ(field->stringValue(), "abcxyzde");
  EXPECT_EQ(field->selectedRange(), (TextRange{6, 0}));
  // A shorter value clamps the selection to the text.
  d.selectText(1, 2, 5);
  // The selection ran from 2 to 7. The new text ends at 4, so the start stays and the length
  // shrinks to 2.
  owner.setValueForKey("name", PropertyValue("abcd"));
  EXPECT_EQ(field->stringValue(), "abcd");
  EXPECT_EQ(field->selectedRange(), (TextRange{2, 2}));
  // The owner is a local and goes before the fixture's field does, so the field must let go of it
  // here.
  field->setDelegate(nullptr);
  field->unbind("value");
}

TEST_F(TextEditing, APasteTakesTheFirstLineAndIsCutToTheLimitBetweenCharacters) {
  Driver d(*window);
  field->setMaximumLength(6);
  field->setStringValue("ab");
  d.paste(1, "cd\nef");
  EXPECT_EQ(field->stringValue(), "abcd");
  // Four of the six places are taken. The limit counts characters: the two that fit need five
  // bytes.
  d.paste(1, "\xC3\xA7\xE2\x82\xAC\xC3\xA9x");  // ç € é x: two fit
  EXPECT_EQ(field->stringValue(), "abcd\xC3\xA7\xE2\x82\xAC");
  d.selectText(1, 0, 2);
  // The two selected characters give up their places, so "12" fits and the 3 is dropped; the line
  // break ends the pasted text.
  d.paste(1, "123\r\n");
  EXPECT_EQ(field->stringValue(), "12cd\xC3\xA7\xE2\x82\xAC");
}

TEST_F(TextEditing, TheEditMenuWorksOnTheFocusedFieldAndOnlyWhenItCan) {
  Driver d(*window);
  // With no view focused, the items have nothing to act on and are all disabled.
  ASSERT_TRUE(window->makeFirstResponder(nullptr));
  for (const char* item : {"Cut", "Copy", "Paste", "Select All"}) EXPECT_FALSE(enabled(item)) << item;
  field->setStringValue("hello world");
  d.placeCursor(1, 5);
  EXPECT_FALSE(enabled("Cut"));
  EXPECT_FALSE(enabled("Copy"));
  EXPECT_TRUE(enabled("Paste"));
  EXPECT_TRUE(enabled("Select All"));
  d.selectText(1, 6, 5);
  d.chooseMenuItem("Edit/Cut");
  EXPECT_EQ(field->stringValue(), "hello ");
  EXPECT_EQ(Clipboard::general().text(), "world");
  d.placeCursor(1, 0);
  d.chooseMenuItem("Edit/Paste");
  EXPECT_EQ(field->stringValue(), "worldhello ");
  d.chooseMenuItem("Edit/Select All");
  EXPECT_EQ(field->selectedRange(), (TextRange{0, 11}));
  EXPECT_FALSE(enabled("Select All"));
  d.chooseMenuItem("Edit/Copy");
  EXPECT_EQ(Clipboard::general().text(), "worldhello ");
  // A cut the formatter refuses keeps the text and leaves the clipboard alone.
  field->setStringValue("a!b");
  // Cutting the "a" would leave "!b", which the formatter refuses. The text could hold the mark
  // only because it was set from code.
  d.selectText(1, 0, 1);
  d.chooseMenuItem("Edit/Cut");
  EXPECT_EQ(field->stringValue(), "a!b");
  EXPECT_EQ(Clipboard::general().text(), "worldhello ");
}

TEST_F(TextEditing, ASecureFieldNeverHandsItsTextToTheClipboard) {
  Driver d(*window);
  d.type(2, "secret");
  d.selectText(2, 0, 6);
  EXPECT_FALSE(enabled("Cut"));
  EXPECT_FALSE(enabled("Copy"));
  EXPECT_THROW(d.chooseMenuItem("Edit/Copy"), testing::Refused);
  // Asks the field directly, past the menu's enabled state, so the refusal has to come from the
  // field itself.
  EXPECT_FALSE(secret->performResponderAction(kCopyAction));
  EXPECT_FALSE(secret->cut());
  EXPECT_EQ(Clipboard::general().text(), "");
  EXPECT_EQ(secret->stringValue(), "secret");
  // Pasting into it is fine.
  Clipboard::general().setText("word");
  // The refused copies and cut left all six characters selected, so the paste replaces the whole
  // text.
  d.chooseMenuItem("Edit/Paste");
  EXPECT_EQ(secret->stringValue(), "word");
}

}  // namespace
}  // namespace orvel::ui
