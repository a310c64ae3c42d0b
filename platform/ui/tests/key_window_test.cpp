#include <gtest/gtest.h>

#include <memory>

#include "orvel/ui/application.h"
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
  EXPECT_EQ(app.beepCount(), 2u);
  EXPECT_EQ(sounded, 1);
}

}  // namespace
}  // namespace orvel::ui
