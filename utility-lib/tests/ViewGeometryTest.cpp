/*
 * Checks moving and resizing views by their edges and centres, reading them back, finding the
 * pointer, passing the Tab focus and placing windows on screens. Most cases are rows of a table,
 * each applied to a fresh view or window so that no row depends on another. The y axis points up,
 * so a top edge is y plus height, and a window placed below some top has its own height taken off
 * as well. Window placement works from the visible part of a screen, from the parent window's
 * frame or from a window already shown.
 */
#include "Borrin/ViewGeometry.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <orvel/ui/application.h>
#include <orvel/ui/text_field.h>

namespace borrin {
namespace {

using orvel::ui::View;
using orvel::ui::Window;

// One row: the change made to a view and the frame expected after it.
struct FrameCase {
    std::string name;
    std::function<void(View*)> change;
    NSRect after;
};

TEST(ViewGeometry, EdgeSettersChangeTheFrameThroughTheRectangleFunctions) {
    // The edges start at bottom 10, top 30, left 0 and right 50. A move keeps the size: top to 100
    // gives y = 100 - 20 = 80. A resize holds the opposite edge: left by 10 gives x -10 and width
    // 60.
    const NSRect start{0, 10, 50, 20};
    // The rows fix what shrinking past nothing gives, and it differs by edge. Top by -30 stops at
    // height 0 and left to 80 stops at x 50 with width 0, but bottom by -30 goes on to y 40 and
    // height -10.
    const std::vector<FrameCase> cases{
        {"vertical move", [](View* v) { XViewSizeVertical::verticalMove(v, 5); }, {0, 15, 50, 20}},
        {"top to", [](View* v) { XViewSizeVertical::topMoveTo(v, 100); }, {0, 80, 50, 20}},
        {"top resize", [](View* v) { XViewSizeVertical::topResize(v, -30); }, {0, 10, 50, 0}},
        {"top resize to", [](View* v) { XViewSizeVertical::topResizeTo(v, 5); }, {0, 10, 50, 0}},
        {"bottom to", [](View* v) { XViewSizeVertical::bottomMoveTo(v, 0); }, {0, 0, 50, 20}},
        {"bottom resize", [](View* v) { XViewSizeVertical::bottomResize(v, -30); }, {0, 40, 50, -10}},
        {"bottom resize to", [](View* v) { XViewSizeVertical::bottomResizeTo(v, 0); }, {0, 0, 50, 30}},
        {"height, top follows",
         [](View* v) { XViewSizeVertical::setHeightResizingTop(v, 5); },
         {0, 10, 50, 5}},
        {"height, bottom follows",
         [](View* v) { XViewSizeVertical::setHeightResizingBottom(v, 30); },
         {0, 0, 50, 30}},
        {"vertical centre", [](View* v) { XViewSizeVertical::verticalCenterMoveTo(v, 0); }, {0, -10, 50, 20}},
        {"horizontal move", [](View* v) { XViewSizeHorizontal::horizontalMove(v, -5); }, {-5, 10, 50, 20}},
        {"left to", [](View* v) { XViewSizeHorizontal::leftMoveTo(v, 3); }, {3, 10, 50, 20}},
        {"left resize", [](View* v) { XViewSizeHorizontal::leftResize(v, 10); }, {-10, 10, 60, 20}},
        {"left resize to", [](View* v) { XViewSizeHorizontal::leftResizeTo(v, 80); }, {50, 10, 0, 20}},
        {"right to", [](View* v) { XViewSizeHorizontal::rightMoveTo(v, 100); }, {50, 10, 50, 20}},
        {"right resize", [](View* v) { XViewSizeHorizontal::rightResize(v, -70); }, {0, 10, 0, 20}},
        {"right resize to", [](View* v) { XViewSizeHorizontal::rightResizeTo(v, -1); }, {0, 10, 0, 20}},
        {"width, left follows",
         [](View* v) { XViewSizeHorizontal::setWidthResizingLeft(v, 60); },
         {-10, 10, 60, 20}},
        {"width, right follows",
         [](View* v) { XViewSizeHorizontal::setWidthResizingRight(v, 60); },
         {0, 10, 60, 20}},
        {"horizontal centre",
         [](View* v) { XViewSizeHorizontal::horizontalCenterMoveTo(v, 0); },
         {-25, 10, 50, 20}},
        {"centre",
         [](View* v) {
             XViewPoint::centerMoveTo(v, {0, 0});
         },
         {-25, -10, 50, 20}},
    };
    for (const auto& c : cases) {
        View view(start);
        c.change(&view);
        EXPECT_EQ(view.frame(), c.after) << c.name << ": " << orvel::ui::toString(view.frame());
        // The same call on a null view has to return without touching anything.
        c.change(nullptr);
    }
}

TEST(ViewGeometry, GettersReadTheFrame) {
    // The tenths have no exact binary form, and 0.1 + 0.2 is not equal to 0.3 in double, so the
    // expected tops are written as the sum. The edge getters are compared as floats, the points as
    // doubles.
    const View view(NSRect{0, 0.1, 1, 0.2});
    EXPECT_EQ(XViewSizeVertical::top(&view), static_cast<float>(0.1 + 0.2));
    EXPECT_EQ(XViewSizeVertical::bottom(&view), 0.1f);
    EXPECT_EQ(XViewSizeVertical::height(&view), 0.2f);
    EXPECT_EQ(XViewSizeVertical::verticalCenter(&view), 0.2f);
    EXPECT_EQ(XViewSizeHorizontal::left(&view), 0.0f);
    EXPECT_EQ(XViewSizeHorizontal::right(&view), 1.0f);
    EXPECT_EQ(XViewSizeHorizontal::width(&view), 1.0f);
    EXPECT_EQ(XViewSizeHorizontal::horizontalCenter(&view), 0.5f);
    EXPECT_EQ(XViewPoint::leftBottom(&view), (NSPoint{0, 0.1}));
    EXPECT_EQ(XViewPoint::rightTop(&view), (NSPoint{1, 0.1 + 0.2}));
    EXPECT_EQ(XViewPoint::leftTop(&view), (NSPoint{0, 0.1 + 0.2}));
    EXPECT_EQ(XViewPoint::rightBottom(&view), (NSPoint{1, 0.1}));
    // A null view reads as zero in each of these getters.
    EXPECT_EQ(XViewSizeVertical::top(nullptr), 0.0f);
    EXPECT_EQ(XViewPoint::center(nullptr), (NSPoint{}));
    EXPECT_EQ(XViewRect::frameFromWindow(nullptr), (NSRect{}));
}

// A window with one view inside another: inner lies at {5, 5} in box and box at {10, 10} in the
// content view, which puts inner's origin at {15, 15} in the window. The application is built from
// the run loop, so the loop must stay declared before it.
class ViewInWindow : public ::testing::Test {
protected:
    ViewInWindow() {
        window->contentView()->addSubview(box);
        box->addSubview(inner);
    }
    orvel::RunLoop loop;
    orvel::ui::Application app{loop};
    std::shared_ptr<Window> window = std::make_shared<Window>(NSRect{0, 0, 300, 200});
    std::shared_ptr<View> box = std::make_shared<View>(NSRect{10, 10, 100, 100});
    std::shared_ptr<View> inner = std::make_shared<View>(NSRect{5, 5, 20, 20});
};

TEST_F(ViewInWindow, ThePointerInTheViewsCoordinatesOrFarAway) {
    // The answer when there is no position to give: a null view or window, a view in no window, or
    // a window the pointer has not moved over.
    const NSPoint farAway{kFarAwayCoordinate, kFarAwayCoordinate};
    const View loose(NSRect{0, 0, 10, 10});
    EXPECT_EQ(XViewPoint::mouseLocation(&loose), farAway);
    EXPECT_EQ(XViewPoint::mouseLocation(nullptr), farAway);
    EXPECT_EQ(XViewPoint::mouseLocation(inner.get()), farAway);  // no pointer seen yet
    EXPECT_EQ(XWindowPoint::mouseLocation(nullptr), farAway);

    // Inner's origin is at {15, 15} in the window, so {30, 40} becomes {15, 25} in its
    // coordinates.
    window->mouseMovedTo({30, 40});
    EXPECT_EQ(XWindowPoint::mouseLocation(window.get()), (NSPoint{30, 40}));
    EXPECT_EQ(XViewPoint::mouseLocation(inner.get()), (NSPoint{15, 25}));
}

TEST_F(ViewInWindow, FrameFromWindowIsTheFrameSeenFromTheViewItself) {
    // The frame's own origin of 5 less inner's offset of 15 in the window gives -10; the size is
    // kept. A view in no window gives its frame as it is.
    EXPECT_EQ(XViewRect::frameFromWindow(inner.get()), (NSRect{-10, -10, 20, 20}));
    const View loose(NSRect{3, 4, 5, 6});
    EXPECT_EQ(XViewRect::frameFromWindow(&loose), loose.frame());
}

TEST_F(ViewInWindow, TabFocusFollowsTheKeyViewLoop) {
    std::vector<std::shared_ptr<orvel::ui::TextField>> fields;
    for (int i = 0; i < 3; ++i) {
        // The fields stand in a row at x 120, 180 and 240, each 50 wide, so they do not overlap.
        fields.push_back(std::make_shared<orvel::ui::TextField>(NSRect{120.0 + 60 * i, 150, 50, 22}));
        window->contentView()->addSubview(fields.back());
    }
    window->makeKeyAndOrderFront();
    XViewTabFocus::getTabFocus(fields[1].get());
    EXPECT_EQ(window->firstResponder(), fields[1].get());
    XViewTabFocus::forwardTabFocus(fields[1].get());
    EXPECT_EQ(window->firstResponder(), fields[2].get());
    // The step is taken from the view passed in, not from the field that has the focus: going back
    // from fields[2], the current one, would have given fields[1].
    XViewTabFocus::backTabFocus(fields[0].get());
    EXPECT_EQ(window->firstResponder(), fields[2].get());
    XViewTabFocus::backTabFocus(fields[2].get());
    EXPECT_EQ(window->firstResponder(), fields[1].get());
    // Neither a null view nor a field in no window may move the focus.
    XViewTabFocus::forwardTabFocus(nullptr);
    orvel::ui::TextField loose(NSRect{0, 0, 50, 22});
    XViewTabFocus::getTabFocus(&loose);
    EXPECT_EQ(window->firstResponder(), fields[1].get());
}

// One row: the window's starting frame, whether the parent is passed, the answer expected and the
// origin afterwards. Where the answer is false, the origin is the starting one, since a refused
// call must not move the window.
struct PlaceCase {
    std::uint32_t method;
    NSRect window;
    bool withParent;
    bool placed;
    NSPoint origin;
};

// Main screen's visible frame {0, 0, 1920, 1056}; parent {100, 100, 400, 300}.
TEST(WindowReposition, CommonMethodsPlaceTheWindowOthersAnswerFalse) {
    orvel::RunLoop loop;
    orvel::ui::Application app(loop);
    // The constructor takes the content's size, so the title bar is taken off to get a frame 300
    // high. The assertion guards this, as the rows' numbers are worked out from that frame.
    const Window parent(NSRect{100, 100, 400, 300 - Window::kTitleBarHeight});
    ASSERT_EQ(parent.frame(), (NSRect{100, 100, 400, 300}));
    // Centred on the screen: x = (1920 - 200) / 2 = 860, y = (1056 - 100) / 2 = 478. Over the
    // parent, a window 500 wide would start at x 50 but is held at the parent's left edge, 100.
    // Cascading goes one title bar, 22, right and down: y = 400 - 22 - 100 = 278. The alert
    // position leaves a fifth of the height above the window: y = 400 - 60 - 100 = 240 over the
    // parent. Methods that need a parent answer false without one, as do unknown numbers.
    const std::vector<PlaceCase> cases{
        {kWindowCenterOnMainScreen, {5, 5, 200, 100}, false, true, {860, 478}},
        {kWindowCenterOnParentWindow, {5, 5, 200, 100}, true, true, {200, 200}},
        {kWindowCenterOnParentWindow, {5, 5, 500, 100}, true, true, {100, 200}},
        {kWindowCascadeOnParentWindow, {5, 5, 200, 100}, true, true, {122, 278}},
        {kWindowAlertPositionOnMainScreen, {5, 5, 200, 100}, false, true, {860, 1056 - 1056 / 5.0 - 100}},
        {kWindowAlertPositionOnParentWindow, {5, 5, 200, 100}, true, true, {200, 240}},
        {kWindowCenterOnParentWindow, {5, 5, 200, 100}, false, false, {5, 5}},
        {kWindowCascadeOnParentWindow, {5, 5, 200, 100}, false, false, {5, 5}},
        {kWindowCenterOnParentWindowScreen, {5, 5, 200, 100}, true, true, {860, 478}},
        {kWindowCenterOnParentWindowScreen, {5, 5, 200, 100}, false, false, {5, 5}},
        {kWindowCascadeOnParentWindowScreen, {5, 5, 200, 100}, false, false, {5, 5}},
        {kWindowAlertPositionOnParentWindowScreen, {5, 5, 200, 100}, false, false, {5, 5}},
        {kWindowCascadeStartAtParentWindowScreen, {5, 5, 200, 100}, false, false, {5, 5}},
        {11, {5, 5, 200, 100}, true, false, {5, 5}},
        {0, {5, 5, 200, 100}, true, false, {5, 5}},
        {0xffffffff, {5, 5, 200, 100}, true, false, {5, 5}},
    };
    for (const auto& c : cases) {
        Window window(NSRect{0, 0, 10, 10});
        // setFrame gives the whole frame, title bar included, which the constructor's content
        // rectangle would not.
        window.setFrame(c.window);
        EXPECT_EQ(XWindowCarbon::reposition(&window, c.method, c.withParent ? &parent : nullptr), c.placed)
            << c.method;
        EXPECT_EQ(window.frame(), (NSRect{c.origin, c.window.size})) << c.method;
    }
    EXPECT_FALSE(XWindowCarbon::reposition(nullptr, kWindowCenterOnMainScreen, nullptr));
}

// Two screens: the main one {0, 0, 1920, 1080} (visible to 1056), a second one right of it
// {1920, 0, 1280, 1024} (visible to 1000); the parent lies on the second.
TEST(WindowReposition, ScreenMethodsUseTheParentsScreenAndCascadeFromTheFrontWindow) {
    orvel::RunLoop loop;
    orvel::ui::Application app(loop);
    app.setScreens(
        {{{0, 0, 1920, 1080}, {0, 0, 1920, 1056}}, {{1920, 0, 1280, 1024}, {1920, 0, 1280, 1000}}});
    // The parent is never ordered front, so it does not count as a shown window when a cascade
    // looks for one to start from.
    Window parent;
    parent.setFrame({2000, 100, 400, 300});
    // Places a fresh 200 by 100 window and gives its origin, or nothing when the call refuses, so
    // a refusal fails the comparison too.
    const auto place = [&](std::uint32_t method) -> std::optional<NSPoint> {
        Window window;
        window.setFrame({5, 5, 200, 100});
        if (!XWindowCarbon::reposition(&window, method, &parent)) return std::nullopt;
        EXPECT_EQ(window.frame().size, (orvel::ui::Size{200, 100})) << method;
        return window.frame().origin;
    };
    const double step = Window::kTitleBarHeight;
    // The second screen's own offset counts: x = 1920 + (1280 - 200) / 2 = 2460 and y = (1000 -
    // 100) / 2 = 450.
    EXPECT_EQ(place(kWindowCenterOnParentWindowScreen), (NSPoint{2460, 450}));
    EXPECT_EQ(place(kWindowAlertPositionOnParentWindowScreen), (NSPoint{2460, 1000 - 200 - 100}));
    EXPECT_EQ(place(kWindowCascadeOnParentWindowScreen), (NSPoint{1920 + step, 1000 - step - 100}))
        << "no window shown there: the screen's corner";
    EXPECT_EQ(place(kWindowCascadeOnMainScreen), (NSPoint{step, 1056 - step - 100}));

    auto onSecond = std::make_shared<Window>();
    onSecond->setFrame({2100, 500, 300, 200});
    onSecond->orderFront();
    // Ordered front last, yet the parent's screen below still cascades from onSecond: the front
    // window is looked for on each screen separately.
    auto onMain = std::make_shared<Window>();
    onMain->setFrame({300, 600, 400, 300});
    onMain->orderFront();
    EXPECT_EQ(place(kWindowCascadeOnParentWindowScreen), (NSPoint{2100 + step, 700 - step - 100}));
    // This method starts from the screen's corner even with a window shown there.
    EXPECT_EQ(place(kWindowCascadeStartAtParentWindowScreen), (NSPoint{1920 + step, 1000 - step - 100}));
    EXPECT_EQ(place(kWindowCascadeOnMainScreen), (NSPoint{300 + step, 900 - step - 100}));
    // One step right of 1800, a window 200 wide would end beyond the screen's edge at 1920.
    onMain->setFrame({1800, 50, 100, 100});
    EXPECT_EQ(place(kWindowCascadeOnMainScreen), (NSPoint{step, 1056 - step - 100}))
        << "past the screen's edge the cascade starts again at its corner";

    // With the parent on the main screen, the same method now centres there.
    parent.setFrame({100, 100, 400, 300});
    EXPECT_EQ(place(kWindowCenterOnParentWindowScreen), (NSPoint{860, 478}));
    onSecond->orderOut();
    onMain->orderOut();
}

}  // namespace
}  // namespace borrin
