/*
 * Checks that Driver operates a window as a person would and refuses what a person could not do.
 * Keystrokes go through the field's formatter and delegate, Tab and Return end edits or click
 * default buttons, and work that is queued runs when the driver settles. The fixture holds a
 * formatted code field, a secure field and two buttons with key equivalents. Recorder and the
 * click counters show what reached the program.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "code_formatter.h"
#include "orvel/ui/application.h"
#include "orvel/ui/button.h"
#include "orvel/ui/testing.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui {
namespace {

using testing::Driver;
using testing::Refused;

using test::CodeFormatter;

// Keeps the field's text after each change and the movement that ended each edit. Setting mayEnd
// to false makes the delegate veto the end, which keeps the field in editing.
struct Recorder : TextFieldDelegate {
  std::vector<std::string> changes;
  std::vector<TextMovement> ends;
  bool mayEnd = true;
  bool controlTextShouldEndEditing(TextField&) override { return mayEnd; }
  void controlTextDidChange(TextField& field) override { changes.push_back(field.stringValue()); }
  void controlTextDidEndEditing(TextField&, TextMovement movement) override { ends.push_back(movement); }
};

class DriverTest : public ::testing::Test {
 protected:
  // The code and password fields have tags, as does Next; Cancel has none and is found by its
  // title. The key equivalents "\r" and "\x1b" are the characters for Return and Escape.
  DriverTest() : app(loop) {
    window = std::make_shared<Window>(Rect{100, 100, 300, 140});
    window->setTitle("Sample");
    auto& content = *window->contentView();
    code = std::make_shared<TextField>(Rect{20, 100, 200, 22});
    code->setTag(1001);
    code->setFormatter(std::make_shared<CodeFormatter>());
    code->setDelegate(&recorder);
    password = std::make_shared<TextField>(Rect{20, 70, 200, 22});
    password->setTag(1002);
    password->setSecure(true);
    next = std::make_shared<Button>(Rect{200, 10, 90, 32}, "Next");
    next->setTag(101);
    next->setKeyEquivalent("\r");
    next->setAction([this](Object&) { ++nextClicks; });
    cancel = std::make_shared<Button>(Rect{100, 10, 90, 32}, "Cancel");
    cancel->setKeyEquivalent("\x1b");
    cancel->setAction([this](Object&) { ++cancelClicks; });
    for (auto v : std::initializer_list<std::shared_ptr<View>>{code, password, next, cancel})
      content.addSubview(v);
    window->makeKeyAndOrderFront();
  }

  RunLoop loop;
  Application app;
  std::shared_ptr<Window> window;
  std::shared_ptr<TextField> code, password;
  std::shared_ptr<Button> next, cancel;
  Recorder recorder;
  int nextClicks = 0, cancelClicks = 0;
};

TEST_F(DriverTest, TypingPassesEveryKeystrokeThroughTheFormatterAndTabCommits) {
  Driver d(*window);
  // The hyphen is refused and the text stops at 16 characters, so K to P still get in and Q to T
  // do not.
  d.type(1001, "ABCDEFGHIJ-KLMNOPQRST");  // 20 allowed characters and one refused
  EXPECT_EQ(code->stringValue(), "ABCDEFGHIJKLMNOP");
  // Every accepted keystroke reached the delegate; the hyphen and the 17th to 20th did not change the text.
  ASSERT_EQ(recorder.changes.size(), 16u);
  EXPECT_EQ(recorder.changes.front(), "A");
  EXPECT_EQ(recorder.changes.back(), "ABCDEFGHIJKLMNOP");
  EXPECT_TRUE(code->isEditing());
  d.pressTab();
  EXPECT_FALSE(code->isEditing());
  EXPECT_EQ(recorder.ends, std::vector<TextMovement>{TextMovement::Tab});
  EXPECT_EQ(code->objectValue().toString(), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(window->firstResponder(), password.get());

  // A paste is one edit: cleaned as a whole.
  d.deleteBackward(1001, 3);
  EXPECT_EQ(code->stringValue(), "ABCDEFGHIJKLM");
  // Thirteen characters are left after the deletion. The formatter drops the space from the pasted
  // text and keeps x and y, giving fifteen.
  d.paste(1001, "x y");
  EXPECT_EQ(code->stringValue(), "ABCDEFGHIJKLMxy");

  d.type(1002, "secret");
  // Six bullets stand for the six typed letters, so a dump can be printed in a failure message
  // without showing the password.
  EXPECT_NE(d.dump().find("text=\"\u2022\u2022\u2022\u2022\u2022\u2022\""), std::string::npos) << d.dump();
  EXPECT_EQ(d.dump().find("secret"), std::string::npos);
}

TEST_F(DriverTest, ADelegateThatSaysNoKeepsTheEditAndTheFocus) {
  Driver d(*window);
  recorder.mayEnd = false;
  d.type(1001, "abc");
  d.pressTab();
  EXPECT_EQ(window->firstResponder(), code.get());
  EXPECT_TRUE(code->isEditing());
  EXPECT_TRUE(recorder.ends.empty());
  EXPECT_EQ(code->lastError(), "the delegate keeps the edit going");
  // The refused edit is still open with its text, so the same Tab key now commits abc and moves
  // on.
  recorder.mayEnd = true;
  d.pressTab();
  EXPECT_EQ(window->firstResponder(), password.get());
  EXPECT_EQ(code->objectValue().toString(), "abc");
}

TEST_F(DriverTest, ReturnAndEscapeClickTheButtonsWithThoseKeyEquivalents) {
  Driver d(*window);
  d.type(1001, "abc");
  d.pressReturn();
  d.pressEscape();
  EXPECT_EQ(nextClicks, 1);
  EXPECT_EQ(cancelClicks, 1);
  next->setEnabled(false);
  d.pressReturn();  // a disabled default button does not take Return: the field ends its edit
  EXPECT_EQ(nextClicks, 1);
  EXPECT_EQ(recorder.ends.back(), TextMovement::Return);
}

TEST_F(DriverTest, RefusesWhatAPersonCouldNotDo) {
  Driver d(*window);
  next->setEnabled(false);
  try {
    d.click("Next");
    // Without this a click that went through would end the try block quietly and the test would
    // pass.
    FAIL() << "clicked a disabled button";
  } catch (const Refused& e) {
    EXPECT_STREQ(e.what(), "cannot click Button #101 \"Next\": it is disabled");
  }
  next->setEnabled(true);
  next->setHidden(true);
  EXPECT_THROW(d.click(101), Refused);
  next->setHidden(false);
  auto label = TextField::label(Rect{20, 40, 100, 17}, "Code:");
  window->contentView()->addSubview(label);
  EXPECT_THROW(d.type("Code:", "x"), Refused);  // a label is not editable
  // A title that matches no view throws NotFound, a different type from Refused, which is for
  // views that exist but cannot be used.
  EXPECT_THROW(d.click("No such"), testing::NotFound);

  auto sheet = std::make_shared<Window>(Rect{0, 0, 200, 80});
  int answer = 0;
  app.beginSheet(sheet, *window, [&](int response) { answer = response; });
  // While the sheet is up its parent window takes neither clicks nor keys.
  EXPECT_THROW(d.click("Next"), Refused);
  EXPECT_THROW(d.pressReturn(), Refused);
  app.endSheet(*sheet, 7);
  EXPECT_EQ(answer, 0);  // the completion runs after the sheet has gone
  // Ending the sheet only queues the completion, so answer stays 0 until settle lets the loop run
  // it with 7.
  d.settle();
  EXPECT_EQ(answer, 7);
  d.click("Next");
  // The earlier attempts on Next were all refused before its action ran, so this is the first
  // click counted.
  EXPECT_EQ(nextClicks, 1);
}

TEST_F(DriverTest, AThrowingActionIsReportedAndTheNextEventStillRuns) {
  Driver d(*window);
  next->setAction([](Object&) { throw NamedException("LMPageViewChangeException", "no result to show"); });
  ::testing::internal::CaptureStderr();
  d.click("Next");
  d.click("Cancel");
  // The leading :: is needed because a bare testing inside orvel::ui means the driver's namespace,
  // not GoogleTest's. The error is expected as the exception's name, a colon and its reason, and
  // the Cancel click after it must still be handled.
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("LMPageViewChangeException: no result to show"), std::string::npos) << err;
  EXPECT_EQ(cancelClicks, 1);
}

}  // namespace
}  // namespace orvel::ui
