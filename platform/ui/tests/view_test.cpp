/*
 * Checks the geometry and the tree of views. The autoresizing tests resize a container and compare
 * the child's frame with tables worked out by hand, one axis at a time. The others convert points
 * through nested, flipped and scrolled views, hit test the same arrangement, and check that
 * window, superview and tag lookups stay right as views are added, removed or destroyed.
 */
#include <gtest/gtest.h>

#include "orvel/ui/application.h"
#include "orvel/ui/view.h"
#include "orvel/ui/window.h"

namespace orvel::ui {
namespace {

struct AxisCase {
  unsigned mask;
  double grownX, grownW;    // container 100 -> 200 wide
  double shrunkX, shrunkW;  // container 100 -> 50 wide
};

// The view sits at x 10, width 30 (right margin 60) in a container 100 wide; the change is
// shared among the flexible parts by their sizes.
TEST(Autoresizing, EachMaskCombinationGrowsAndShrinksByThePlatformRules) {
  // With a flexible left margin and width, the parts are 10 and 30, so 100 more is split 25 to 75:
  // x 35, width 105. Taking 50 away splits 12.5 to 37.5: x goes to -2.5, while the width stops at
  // 0. Only the width has that floor; a margin may turn negative, as the -40 shows.
  const AxisCase cases[] = {
      {NotSizable, 10, 30, 10, 30},
      {MinXMargin, 110, 30, -40, 30},
      {WidthSizable, 10, 130, 10, 0},  // never narrower than nothing
      {MaxXMargin, 10, 30, 10, 30},
      {MinXMargin | WidthSizable, 35, 105, -2.5, 0},
      {MinXMargin | MaxXMargin, 10 + 100.0 * 10 / 70, 30, 10 - 50.0 * 10 / 70, 30},
      {WidthSizable | MaxXMargin, 10, 30 + 100.0 * 30 / 90, 10, 30 - 50.0 * 30 / 90},
      {MinXMargin | WidthSizable | MaxXMargin, 20, 60, 5, 15},
  };
  for (const auto& c : cases) {
    for (const bool grow : {true, false}) {
      // Built anew for each run, because resizing changes the child's frame and the next run must
      // start from x 10 and width 30 again.
      View container(Rect{0, 0, 100, 100});
      auto view = std::make_shared<View>(Rect{10, 20, 30, 40});
      view->setAutoresizingMask(c.mask);
      container.addSubview(view);
      container.setFrameSize({grow ? 200.0 : 50.0, 100});
      EXPECT_DOUBLE_EQ(view->frame().x(), grow ? c.grownX : c.shrunkX)
          << "mask " << c.mask << " grow " << grow;
      EXPECT_DOUBLE_EQ(view->frame().width(), grow ? c.grownW : c.shrunkW)
          << "mask " << c.mask << " grow " << grow;
      // The container's height did not change, so the vertical frame must not either.
      EXPECT_EQ(view->frame().y(), 20);
    }
  }
}

TEST(Autoresizing, HeightFollowsTheSameRulesInPlainAndFlippedContainersAndCanBeSwitchedOff) {
  // y 20, height 40, top margin 40 in a container 100 high that grows to 150.
  const struct {
    unsigned mask;
    double y, h;
  } cases[] = {
      {MinYMargin, 70, 40},
      {HeightSizable, 20, 90},
      {MaxYMargin, 20, 40},
      {MinYMargin | HeightSizable, 20 + 50.0 * 20 / 60, 40 + 50.0 * 40 / 60},
      {HeightSizable | MaxYMargin, 20, 65},
      {MinYMargin | HeightSizable | MaxYMargin, 30, 60},
  };
  // With MinYMargin and HeightSizable, the extra 50 is shared 20 to 40, giving about y 36.67 and
  // height 73.33.
  for (const auto& c : cases) {
    for (const bool flipped : {false, true}) {
      View container(Rect{0, 0, 100, 100});
      // MinYMargin is the space before the view's y whichever way the container counts, so one row
      // of expected values serves both.
      container.setFlipped(flipped);
      auto view = std::make_shared<View>(Rect{10, 20, 30, 40});
      view->setAutoresizingMask(c.mask);
      container.addSubview(view);
      container.setFrameSize({100, 150});
      EXPECT_DOUBLE_EQ(view->frame().y(), c.y) << c.mask << " flipped " << flipped;
      EXPECT_DOUBLE_EQ(view->frame().height(), c.h) << c.mask << " flipped " << flipped;
    }
  }
  View container(Rect{0, 0, 100, 100});
  auto view = std::make_shared<View>(Rect{10, 20, 30, 40});
  view->setAutoresizingMask(WidthSizable | HeightSizable);
  container.addSubview(view);
  // The mask would let both sizes grow; with the container's switch off it is ignored.
  container.setAutoresizesSubviews(false);
  container.setFrameSize({300, 300});
  EXPECT_EQ(view->frame(), Rect(10, 20, 30, 40));
}

TEST(Views, PointsConvertThroughFlippedAndShiftedViews) {
  View root(Rect{0, 0, 400, 300});
  auto box = std::make_shared<View>(Rect{50, 40, 200, 100});
  auto flipped = std::make_shared<View>(Rect{10, 10, 100, 60});
  flipped->setFlipped(true);
  root.addSubview(box);
  box->addSubview(flipped);
  // The flipped view's top-left corner is its origin.
  EXPECT_EQ(flipped->convertPointToView({0, 0}, nullptr), (Point{60, 110}));
  // A null view means the coordinates at the top of the tree. The flipped view is 60 high, so its
  // y 60 is its bottom edge: 10 in the box and 50 in the root, with x 50 + 10 + 5 = 65.
  EXPECT_EQ(flipped->convertPointToView({5, 60}, nullptr), (Point{65, 50}));
  EXPECT_EQ(flipped->convertPointFromView({65, 50}, nullptr), (Point{5, 60}));
  EXPECT_EQ(box->convertPointFromView({5, 10}, flipped.get()), (Point{15, 60}));
  // The top ten rows cover 100 to 110 in the root. The origin is the lower edge there, so it comes
  // from the rectangle's other corner.
  EXPECT_EQ(flipped->convertRectToView({0, 0, 20, 10}, nullptr), Rect(60, 100, 20, 10));
  box->setBoundsOrigin({100, 0});  // scrolled by 100
  EXPECT_EQ(flipped->convertPointToView({0, 0}, nullptr), (Point{-40, 110}));

  // Hit testing takes the topmost visible view.
  // Hit testing takes the topmost visible view, within what its ancestors show.
  EXPECT_EQ(root.hitTest({-39, 109}), nullptr);  // scrolled out of the box
  // After scrolling, the flipped view spans x -40 to 60, but the box shows only 50 to 250. So 55
  // hits it and -39 does not.
  EXPECT_EQ(root.hitTest({55, 109}), flipped.get());
  flipped->setHidden(true);
  EXPECT_EQ(root.hitTest({55, 109}), box.get());
  EXPECT_TRUE(flipped->isHiddenOrHasHiddenAncestor());
}

TEST(Views, ASubviewThatOutlivesItsSuperviewLeavesItsWindow) {
  RunLoop loop;
  Application app(loop);
  auto window = std::make_shared<Window>(Rect{0, 0, 100, 100});
  auto kept = std::make_shared<View>(Rect{0, 0, 10, 10});
  {
    auto holder = std::make_shared<View>(Rect{0, 0, 50, 50});
    holder->addSubview(kept);
    window->contentView()->addSubview(holder);
    EXPECT_EQ(kept->window(), window.get());
    holder->removeFromSuperview();
    EXPECT_EQ(kept->window(), nullptr);
    window->contentView()->addSubview(holder);
  }
  // Frees the holder, whose last owner was the old content view. The test still owns the inner
  // view, so its links upward must be cleared, not left pointing at freed views.
  window->setContentView(std::make_shared<View>());  // the old content and its views go
  EXPECT_EQ(kept->window(), nullptr);
  EXPECT_EQ(kept->superview(), nullptr);
}

TEST(Views, TagsFindTheFirstViewDepthFirstAndSubviewsCannotFormACycle) {
  auto root = std::make_shared<View>(Rect{0, 0, 10, 10});
  auto a = std::make_shared<View>();
  auto b = std::make_shared<View>();
  auto c = std::make_shared<View>();
  a->setTag(7);
  c->setTag(7);
  root->addSubview(b);
  b->addSubview(c);
  root->addSubview(a);
  // The search goes down into b, added first, before it looks at a, so the deeper view wins over
  // the direct child.
  EXPECT_EQ(root->viewWithTag(7), c.get());
  // The request is ignored without an exception, and neither side of the link changes.
  c->addSubview(root);  // would make root its own ancestor
  EXPECT_EQ(root->superview(), nullptr);
  EXPECT_TRUE(c->subviews().empty());
  c->removeFromSuperview();
  EXPECT_EQ(root->viewWithTag(7), a.get());
}

}  // namespace
}  // namespace orvel::ui
