/*
 * Drives alerts, open and save panels and sheets through a real run loop, with scripted input in
 * place of a person. A modal call does not return until it is answered, so each test first sets up
 * a WhenShown, whose callback gets a Driver for the window that appears and clicks or types while
 * runModal is still on the stack. Sheets return at once instead; they are driven through the
 * parent's attachedSheet, and their answer arrives in a completion once the loop has settled. One
 * test swaps in a test clock to check exact timer times.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "TempFolder.h"
#include "orvel/ui/alert.h"
#include "orvel/ui/application.h"
#include "orvel/ui/panels.h"
#include "orvel/ui/testing.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui {
namespace {

using namespace std::chrono_literals;
using testing::Driver;
using testing::Refused;
using testing::WhenShown;

class ModalTest : public ::testing::Test {
 protected:
  // The window is made key with one button, whose click count shows whether input reached the
  // parent or was held off by a modal session or a sheet.
  ModalTest() : app(loop) {
    window = std::make_shared<Window>(Rect{0, 0, 300, 200});
    window->setTitle("Main");
    auto next = std::make_shared<Button>(Rect{200, 10, 90, 32}, "Next");
    next->setAction([this](Object&) { ++nextClicks; });
    window->contentView()->addSubview(next);
    window->makeKeyAndOrderFront();
  }

  // The application takes the loop by reference in its initializer, so the loop has to be declared
  // first; it is then also destroyed last.
  RunLoop loop;
  Application app;
  std::shared_ptr<Window> window;
  int nextClicks = 0;
};

TEST_F(ModalTest, AnAlertRunsModallyWhileATimerFiresAndDefaultModeActionsWait) {
  int ticks = 0;
  auto timer = loop.addTimer(10ms, 10ms, [&](Timer&) { ++ticks; });
  bool deferredRan = false;
  int ticksAtAnswer = 0;
  Alert alert;
  alert.setMessageText("STR_DELETE_PROFILE");
  alert.setInformativeText("STR_DELETE_PROFILE_EXPLANATION");
  alert.addButtonWithTitle("STR_DELETE");
  alert.addButtonWithTitle("Cancel");
  // Must exist before runModal is called, since nothing after that call runs until the alert is
  // answered.
  WhenShown answer([&](Driver& d) {
    app.performInDefaultMode([&] { deferredRan = true; });
    // Five ticks at 10 ms apart take about 50 ms; the 10 s is only an upper bound for a slow
    // machine.
    EXPECT_TRUE(d.waitUntil([&] { return ticks >= 5; }, 10s));
    EXPECT_FALSE(deferredRan);  // held back while the alert runs
    EXPECT_THROW(Driver(*window).click("Next"), Refused);
    ticksAtAnswer = ticks;
    d.pressEscape();  // Cancel has Escape
  });
  EXPECT_EQ(alert.runModal(), AlertSecondButtonReturn);
  EXPECT_TRUE(answer.ran());
  EXPECT_GE(ticksAtAnswer, 5);
  EXPECT_FALSE(alert.window()->isVisible());
  // The action queued during the alert still needs the loop to turn in default mode, so it is
  // waited for here.
  EXPECT_TRUE(app.runUntil([&] { return deferredRan; }, 10s));
  // The timer's callback refers to a local counter while the loop belongs to the fixture and
  // outlives it, so the timer has to stop before the test returns.
  timer->invalidate();
}

// Escape answers as the cancelling button does, also where the alert's titles are not "Cancel"
// (a Yes/No question whose No takes Return, a one-button notice), shown modally or as a sheet.
TEST_F(ModalTest, EscapeAnswersAsTheCancellingButton) {
  const struct {
    const char* name;
    std::vector<std::pair<const char*, const char*>> buttons;  // title, key ("-": as added)
    int escape;
  } cases[] = {
      {"yes and no, Return on no", {{"STR_YES", ""}, {"STR_NO", "\r"}}, AlertSecondButtonReturn},
      {"one button", {{"STR_OK_MAC", "-"}}, AlertFirstButtonReturn},
      {"ok and cancel", {{"OK", "-"}, {"Cancel", "-"}}, AlertSecondButtonReturn},
      {"no keys at all", {{"OK", ""}, {"STR_CANCEL", ""}, {"STR_OTHER", ""}}, AlertSecondButtonReturn},
      {"escape given", {{"STR_SAVE", "-"}, {"STR_LATER", ""}, {"STR_DONT", "\x1b"}}, AlertThirdButtonReturn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto makeAlert = [&] {
      auto alert = std::make_shared<Alert>();
      alert->setMessageText("STR_QUESTION");
      for (const auto& [title, key] : c.buttons) {
        Button& button = alert->addButtonWithTitle(title);
        // An empty key takes away whatever key the alert gave the button, while "-" leaves that
        // key alone.
        if (std::string_view(key) != "-") button.setKeyEquivalent(key);
      }
      return alert;
    };
    const auto modal = makeAlert();
    WhenShown answer([&](Driver& d) {
      d.pressEscape();
      // An alert that ignored Escape ends with an answer of no button (the first answer counts).
      app.stopModal(-1);
    });
    EXPECT_EQ(modal->runModal(), c.escape);
    EXPECT_TRUE(answer.ran());
    EXPECT_FALSE(modal->window()->isVisible());

    int sheetAnswer = 0;
    const auto sheet = makeAlert();
    sheet->beginSheetModal(*window, [&](int response) { sheetAnswer = response; });
    // Fatal on failure, because the next line dereferences the sheet.
    ASSERT_NE(window->attachedSheet(), nullptr);
    Driver(*window->attachedSheet()).pressEscape();
    Driver(*window).settle();
    EXPECT_EQ(sheetAnswer, c.escape);
    // If Escape did not close the sheet, this answers it with the first button, so that the next
    // case starts on a window without a sheet.
    if (window->attachedSheet()) Driver(*window->attachedSheet()).click(c.buttons.front().first);
  }
}

TEST(ModalTestClock, WaitsMoveATestClockFromTimerToTimer) {
  TestClock clock;
  RunLoop loop(clock);
  Application app(loop);
  int ticks = 0;
  auto timer = loop.addTimer(10ms, 10ms, [&](Timer&) { ++ticks; });
  auto window = std::make_shared<Window>();
  window->makeKeyAndOrderFront();
  Driver d(*window);
  // Tick 100 falls at 100 x 10 ms = 1 s of clock time, inside the 2 s limit.
  EXPECT_TRUE(d.waitUntil([&] { return ticks == 100; }, 2s));
  // Exact equality can hold because the clock jumps to each timer's due time rather than following
  // real time.
  EXPECT_EQ(clock.now().time_since_epoch(), std::chrono::duration_cast<Duration>(1s));
  EXPECT_FALSE(d.waitUntil([] { return false; }, 50ms));
  // The failed wait used up its whole 50 ms, which is five more ticks: 100 + 5.
  EXPECT_EQ(ticks, 105);
  timer->invalidate();
}

TEST_F(ModalTest, ModalSessionsNestAndTheFirstButtonTakesReturn) {
  Alert outer, inner;
  outer.setMessageText("STR_OUTER");
  inner.setMessageText("STR_INNER");
  int innerAnswer = 0;
  WhenShown answerOuter([&](Driver& d) {
    WhenShown answerInner([&](Driver& innerDriver) {
      // The outer driver is still valid here, but its window takes no clicks while the inner
      // session runs.
      EXPECT_THROW(d.click("OK"), Refused);  // the outer alert is behind the inner one
      innerDriver.pressReturn();
    });
    // This starts a second session inside the callback of the first, so the outer runModal cannot
    // return before the inner one has.
    innerAnswer = inner.runModal();
    // No buttons were added to either alert, so "OK" is the one an alert offers by itself.
    d.click("OK");
  });
  EXPECT_EQ(outer.runModal(), AlertFirstButtonReturn);
  EXPECT_EQ(innerAnswer, AlertFirstButtonReturn);
  EXPECT_EQ(app.modalDepth(), 0u);
}

TEST_F(ModalTest, ASheetsCompletionRunsAfterTheSheetClosed) {
  Driver d(*window);
  bool sheetGoneAtCompletion = false;
  int answer = 0;
  {
    Alert alert;  // may go out of scope while its sheet is shown
    alert.setMessageText("STR_SAVE_CHANGES");
    alert.addButtonWithTitle("STR_SAVE");
    alert.addButtonWithTitle("Cancel");
    // The completion outlives the alert object, so it writes only to variables declared outside
    // the inner block.
    alert.beginSheetModal(*window, [&](int response) {
      answer = response;
      sheetGoneAtCompletion = window->attachedSheet() == nullptr;
    });
  }
  EXPECT_THROW(d.click("Next"), Refused);
  ASSERT_NE(window->attachedSheet(), nullptr);
  EXPECT_NE(d.dump().find("sheet=\"STR_SAVE_CHANGES\""), std::string::npos);
  Driver(*window->attachedSheet()).click("STR_SAVE");
  d.settle();
  EXPECT_EQ(answer, AlertFirstButtonReturn);
  EXPECT_TRUE(sheetGoneAtCompletion);
  d.click("Next");
  // A count of exactly 1 also shows that the click refused earlier was dropped, not kept for
  // later.
  EXPECT_EQ(nextClicks, 1);
}

TEST_F(ModalTest, AThrowingActionOrTimerIsReportedAndTheLoopGoesOn) {
  std::vector<int> ran;
  ::testing::internal::CaptureStderr();
  app.perform([] { throw std::runtime_error("first"); });
  app.perform([&] { ran.push_back(2); });
  auto timer =
      loop.addTimer(0ms, 0ms, [](Timer&) { throw NamedException("TimerException", "timer failed"); });
  app.perform([&] { ran.push_back(3); });
  // The throwing action was queued ahead of these two, so reaching size 2 means the loop carried
  // on past it.
  EXPECT_TRUE(app.runUntil([&] { return ran.size() == 2; }, 10s));
  app.runUntil([] { return false; }, 20ms);  // lets the timer fire
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("std::runtime_error: first"), std::string::npos) << err;
  EXPECT_NE(err.find("TimerException: timer failed"), std::string::npos) << err;
  EXPECT_EQ(ran, (std::vector<int>{2, 3}));
}

class PanelTest : public ModalTest {
 protected:
  // The members are initialized before this body runs, so the scratch folder is there to be
  // filled; the reference to its path is declared after it for the same reason.
  PanelTest() {
    scratch.file("profile.xml", "<x/>");
    scratch.file("notes.txt", "x");
    scratch.folder("Pictures");
  }
  const orvel::test::TempFolder scratch{"orvel-ui-panels"};
  const std::filesystem::path& folder = scratch.path();
};

TEST_F(PanelTest, AnOpenPanelAcceptsOnlyWhatItWasAskedFor) {
  OpenPanel panel;
  panel.setDirectory(folder);
  panel.setAllowedFileTypes({"xml"});
  std::vector<std::string> errors;
  WhenShown answer([&](Driver& d) {
    for (const char* tried : {"missing.xml", "notes.txt", "Pictures"}) {
      // Clears the previous try; 40 is well over the longest name typed here, which has 11
      // characters.
      d.deleteBackward(Panel::kPathFieldTag, 40);
      d.type(Panel::kPathFieldTag, tried);
      d.click("Open");
      // A refused name leaves the panel open with the reason in its error label, which is why the
      // loop can go on to the next name.
      errors.push_back(d.find<TextField>(Panel::kErrorLabelTag).stringValue());
    }
    d.deleteBackward(Panel::kPathFieldTag, 40);
    d.type(Panel::kPathFieldTag, "profile.xml");
    d.pressReturn();
  });
  EXPECT_EQ(panel.runModal(), PanelOK);
  // An exception in the callback ends up in this text, so an empty one means each step of the
  // script went through.
  EXPECT_EQ(answer.failure(), "");
  EXPECT_EQ(errors, (std::vector<std::string>{"\"" + (folder / "missing.xml").string() + "\" does not exist.",
                                              "Files of this type cannot be opened here.",
                                              "Choose a file, not a folder."}));
  EXPECT_EQ(panel.urls(), std::vector<std::filesystem::path>{folder / "profile.xml"});

  OpenPanel folders;
  folders.setCanChooseFiles(false);
  folders.setCanChooseDirectories(true);
  WhenShown cancel([](Driver& d) { d.click("Cancel"); });
  EXPECT_EQ(folders.runModal(), PanelCancel);
  EXPECT_TRUE(folders.urls().empty());
}

TEST_F(ModalTest, AnAnswerThatFailsEndsTheSessionInsteadOfHangingIt) {
  Alert alert;
  WhenShown answer([](Driver& d) { d.click("No such button"); });
  EXPECT_EQ(alert.runModal(), ModalResponseAbort);
  // Searching backwards from position 0 can match only at the start, so this checks a prefix and
  // lets further text follow it.
  EXPECT_EQ(answer.failure().rfind("no control titled \"No such button\"", 0), 0u) << answer.failure();
}

TEST_F(PanelTest, ASavePanelAsASheetSuggestsANameAndAddsTheType) {
  SavePanel panel;
  panel.setDirectory(folder);
  panel.setAllowedFileTypes({"plist"});
  panel.setNameFieldStringValue("Export");
  int response = -1;
  panel.beginSheetModal(*window, [&](int r) { response = r; });
  Driver sheet(*window->attachedSheet());
  EXPECT_EQ(sheet.find<TextField>(Panel::kPathFieldTag).stringValue(), "Export");
  sheet.click("Save");
  sheet.settle();
  EXPECT_EQ(response, PanelOK);
  // The name typed has no extension, so the allowed type is appended: "Export" becomes
  // "Export.plist".
  EXPECT_EQ(panel.path(), folder / "Export.plist");
}

}  // namespace
}  // namespace orvel::ui
