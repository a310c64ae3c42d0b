/*
 * Checks how an action travels along a chain of responders until one has a handler for it, and
 * where the search ends.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvel/ui/responder.h"
#include "orvel/ui/view.h"
#include "orvel/ui/window.h"

namespace orvel::ui {
namespace {

TEST(Responder, TheFirstAlongTheChainThatTakesAnActionPerformsIt) {
  auto view = std::make_shared<View>();
  auto window = std::make_shared<Window>();
  auto controller = std::make_shared<Responder>();
  // The chain is view, controller, window; "delete:" is handled by the last two, so the nearer one
  // must win and the window must not hear it.
  view->setNextResponder(controller);
  controller->setNextResponder(window);
  std::vector<std::string> heard;
  controller->setActionHandler("delete:", [&] { heard.push_back("controller delete:"); });
  window->setActionHandler("delete:", [&] { heard.push_back("window delete:"); });
  window->setActionHandler("close:", [&] { heard.push_back("window close:"); });

  EXPECT_TRUE(view->tryToPerform("delete:"));
  EXPECT_TRUE(view->tryToPerform("close:"));
  EXPECT_FALSE(view->tryToPerform("paste:"));
  EXPECT_EQ(view->targetForAction("close:"), window.get());
  EXPECT_EQ(heard, (std::vector<std::string>{"controller delete:", "window close:"}));

  // A null handler removes the action, and the search then goes on to the window.
  controller->setActionHandler("delete:", nullptr);
  EXPECT_FALSE(controller->respondsTo("delete:"));
  EXPECT_EQ(view->targetForAction("delete:"), window.get());
}

TEST(Responder, AChainEndsWhereItsNextResponderWentAwayOrItComesBack) {
  auto first = std::make_shared<Responder>();
  auto second = std::make_shared<Responder>();
  first->setNextResponder(second);
  second->setNextResponder(first);
  // The two point at each other, so the search must stop on coming round.
  EXPECT_EQ(first->targetForAction("missing:"), nullptr);

  // The link does not keep its target alive, so it reads as null afterwards.
  second.reset();
  EXPECT_EQ(first->nextResponder(), nullptr);
  EXPECT_FALSE(first->tryToPerform("missing:"));
}

}  // namespace
}  // namespace orvel::ui
