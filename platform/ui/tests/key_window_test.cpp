/*
 * Checks that a window's delegate hears when the window stops being key, that beeps are counted
 * with or without a beeper, and that the focus can be moved relative to a view that need not hold
 * it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "orvel/ui/application.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/window.h"

namespace orvel::ui {
namespace {

struct ResignCounter : WindowDelegate {
  int resigned = 0;
  void windowDidResignKey(Window&) override { ++resigned; }
};

TEST(KeyWindow, TheKeyWindowHearsWhenAnotherComesToTheFront) {
  RunLoop loop;
  Application app(loop);
  ResignCounter counter;
  auto first = std::make_shared<Window>(Rect{0, 0, 100, 100});
  auto second = std::make_shared<Window>(Rect{200, 0, 100, 100});
  // The window is given only the counter's address, so the counter is declared before the windows
  // and outlives them.
  first->setDelegate(&counter);
  first->makeKeyAndOrderFront();
  first->makeKeyAndOrderFront();  // already key: nothing resigns
  EXPECT_EQ(counter.resigned, 0);
  second->makeKeyAndOrderFront();
  EXPECT_EQ(counter.resigned, 1);
  EXPECT_FALSE(first->isKeyWindow());
}

TEST(KeyWindow, ABeepIsCountedAndReachesTheBackend) {
  RunLoop loop;
  Application app(loop);
  int sounded = 0;
  app.beep();
  app.setBeeper([&sounded] { ++sounded; });
  app.beep();
  // The first beep came before a beeper was set: it is counted but makes no sound.
  EXPECT_EQ(app.beepCount(), 2u);
  EXPECT_EQ(sounded, 1);
}

// Tab from a given field, as if it had the focus: its next key view, else the next in the loop.
TEST(KeyWindow, TheKeyViewFollowingOrPrecedingAGivenView) {
  RunLoop loop;
  Application app(loop);
  auto window = std::make_shared<Window>(Rect{0, 0, 300, 100});
  std::vector<std::shared_ptr<TextField>> fields;
  for (int i = 0; i < 3; ++i) {
    fields.push_back(std::make_shared<TextField>(Rect{10.0 + 90 * i, 40, 80, 22}));
    window->contentView()->addSubview(fields.back());
  }
  window->makeKeyAndOrderFront();
  window->selectKeyViewFollowingView(fields[1].get());
  EXPECT_EQ(window->firstResponder(), fields[2].get());
  // The first field has none before it, so the loop wraps round to the last.
  window->selectKeyViewPrecedingView(fields[0].get());
  EXPECT_EQ(window->firstResponder(), fields[2].get());
  window->selectKeyViewPrecedingView(fields[2].get());
  EXPECT_EQ(window->firstResponder(), fields[1].get());
  // An explicit link wins over the position: without it the field after the first would be the
  // second.
  fields[0]->setNextKeyView(fields[2].get());
  window->selectKeyViewFollowingView(fields[0].get());
  EXPECT_EQ(window->firstResponder(), fields[2].get());
}

}  // namespace
}  // namespace orvel::ui
