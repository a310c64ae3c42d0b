/*
 * Checks helpers that take a rectangle by pointer and either move or resize it in place or read
 * its edges, corners and sizes. The changers run through one table: each case works on a fresh
 * copy of its start rectangle, and both the answer and the changed rectangle are compared, then
 * the same change is tried on a null pointer. Y grows upwards here, so the top edge is y plus
 * height. Comparisons are exact, so the expected values must carry the same float rounding as the
 * helpers.
 */
#include "Borrin/RectGeometry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace borrin {
namespace {

struct ChangeCase {
    std::string name;
    std::function<double(NSRect*)> change;
    NSRect before;
    NSRect after;
    // What the changer answers depends on its kind: a move answers the new origin coordinate, a
    // resize the change in size it applied, and a width or height setter the size it was given.
    // Moving y = 10 by -15 answers -5, while shrinking a width of 50 by 80 from the right answers
    // -50.
    double result;
};

TEST(RectGeometry, ChangersMoveTheNamedEdgeAndAnswerWhatTheyApplied) {
    // The edges are left 0, right 50, bottom 10 and top 30, and the expected values follow from
    // them. Moving the right edge to 100 puts x at 100 - 50 = 50; moving the top to 100 puts y at
    // 100 - 20 = 80.
    const NSRect r{0, 10, 50, 20};
    const std::vector<ChangeCase> cases{
        {"horizontal move", [](NSRect* x) { return NSRectHorizontalMove(x, 5); }, r, {5, 10, 50, 20}, 5},
        {"vertical move", [](NSRect* x) { return NSRectVerticalMove(x, -15); }, r, {0, -5, 50, 20}, -5},
        {"left to", [](NSRect* x) { return NSRectLeftMoveTo(x, 7); }, r, {7, 10, 50, 20}, 7},
        {"right to", [](NSRect* x) { return NSRectRightMoveTo(x, 100); }, r, {50, 10, 50, 20}, 50},
        {"bottom to", [](NSRect* x) { return NSRectBottomMoveTo(x, 3); }, r, {0, 3, 50, 20}, 3},
        {"top to 100", [](NSRect* x) { return NSRectTopMoveTo(x, 100); }, r, {0, 80, 50, 20}, 80},
        {"left resize", [](NSRect* x) { return NSRectLeftResize(x, -60); }, r, {60, 10, -10, 20}, -60},
        {"right resize grows", [](NSRect* x) { return NSRectRightResize(x, 5); }, r, {0, 10, 55, 20}, 5},
        {"right resize stops at 0",
         [](NSRect* x) { return NSRectRightResize(x, -80); },
         r,
         {0, 10, 0, 20},
         -50},
        {"top resize -30 stops at 0",
         [](NSRect* x) { return NSRectTopResize(x, -30); },
         r,
         {0, 10, 50, 0},
         -20},
        {"bottom resize -30 goes below 0",
         [](NSRect* x) { return NSRectBottomResize(x, -30); },
         r,
         {0, 40, 50, -10},
         -30},
        {"left resize to", [](NSRect* x) { return NSRectLeftResizeTo(x, -5); }, r, {-5, 10, 55, 20}, 5},
        {"left resize to past the right",
         [](NSRect* x) { return NSRectLeftResizeTo(x, 90); },
         r,
         {50, 10, 0, 20},
         -50},
        {"right resize to", [](NSRect* x) { return NSRectRightResizeTo(x, 60); }, r, {0, 10, 60, 20}, 10},
        {"right resize to left of x",
         [](NSRect* x) { return NSRectRightResizeTo(x, -10); },
         r,
         {0, 10, 0, 20},
         -50},
        {"bottom resize to", [](NSRect* x) { return NSRectBottomResizeTo(x, 0); }, r, {0, 0, 50, 30}, 10},
        {"bottom resize to above the top",
         [](NSRect* x) { return NSRectBottomResizeTo(x, 45); },
         r,
         {0, 30, 50, 0},
         -20},
        {"top resize to", [](NSRect* x) { return NSRectTopResizeTo(x, 40); }, r, {0, 10, 50, 30}, 10},
        {"top resize to below the bottom",
         [](NSRect* x) { return NSRectTopResizeTo(x, 0); },
         r,
         {0, 10, 50, 0},
         -20},
        {"width, right follows",
         [](NSRect* x) { return NSRectSetWidthResizingRight(x, 70); },
         r,
         {0, 10, 70, 20},
         70},
        {"width, left follows",
         [](NSRect* x) { return NSRectSetWidthResizingLeft(x, 70); },
         r,
         {-20, 10, 70, 20},
         70},
        {"negative width", [](NSRect* x) { return NSRectSetWidthResizingLeft(x, -1); }, r, r, -1},
        {"height, top follows",
         [](NSRect* x) { return NSRectSetHeightResizingTop(x, 5); },
         r,
         {0, 10, 50, 5},
         5},
        {"height 30, bottom follows",
         [](NSRect* x) { return NSRectSetHeightResizingBottom(x, 30); },
         r,
         {0, 0, 50, 30},
         30},
        {"negative height", [](NSRect* x) { return NSRectSetHeightResizingTop(x, -2); }, r, r, -2},
    };
    for (const auto& c : cases) {
        NSRect rect = c.before;
        EXPECT_EQ(c.change(&rect), c.result) << c.name;
        EXPECT_EQ(rect, c.after) << c.name << ": " << orvel::ui::toString(rect);
        // Null must answer 0 in every case, even where a real rectangle gives back a refused size
        // such as -1.
        EXPECT_EQ(c.change(nullptr), 0) << c.name << " on no rectangle";
    }
}

TEST(RectGeometry, GettersAnswerInSinglePrecision) {
    const NSRect r{0, 0.1, 1, 0.2};
    EXPECT_EQ(NSRectTop(&r), static_cast<float>(0.1 + 0.2));
    // Widening the float back to double does not restore the double sum, so this line fails if the
    // getter stops narrowing its answer.
    EXPECT_NE(static_cast<double>(NSRectTop(&r)), 0.1 + 0.2);
    EXPECT_EQ(NSRectBottom(&r), 0.1f);
    EXPECT_EQ(NSRectHeight(&r), 0.2f);
    EXPECT_EQ(NSRectRight(&r), 1.0f);
    // Points keep double precision.
    EXPECT_EQ(NSRectLeftTop(&r), (NSPoint{0, 0.1 + 0.2}));
    EXPECT_EQ(NSRectCenter(&r), (NSPoint{0.5, 0.1 + 0.1}));

    // Near 1e9 neighbouring floats are 64 apart, so the extra 1 is lost when the edge is narrowed.
    const NSRect big{1e9 + 1, 0, 0, 0};
    EXPECT_EQ(NSRectLeft(&big), 1e9f);
}

TEST(RectGeometry, CornersAndCentre) {
    const NSRect r{1, 2, 10, 20};
    EXPECT_EQ(NSRectLeftBottom(&r), (NSPoint{1, 2}));
    EXPECT_EQ(NSRectLeftTop(&r), (NSPoint{1, 22}));
    EXPECT_EQ(NSRectRightBottom(&r), (NSPoint{11, 2}));
    EXPECT_EQ(NSRectRightTop(&r), (NSPoint{11, 22}));
    EXPECT_EQ(NSRectCenter(&r), (NSPoint{6, 12}));
    EXPECT_EQ(NSRectWidth(&r), 10.0f);
    EXPECT_EQ(NSRectCenter(nullptr), (NSPoint{}));
    EXPECT_EQ(NSRectTop(nullptr), 0.0f);
}

TEST(RectGeometry, CentreMovesKeepTheSizeAndRoundTheOffset) {
    NSRect r{0, 0, 10, 20};
    const NSPoint origin{0, 0};
    NSRectCenterMoveTo(&r, &origin);
    EXPECT_EQ(r, (NSRect{-5, -10, 10, 20}));
    // A null point leaves the rectangle as the previous move left it.
    NSRectCenterMoveTo(&r, nullptr);
    EXPECT_EQ(r, (NSRect{-5, -10, 10, 20}));

    NSRect tiny{0, 0, 0, 0};
    const NSPoint tenth{0.1, 0.3};
    NSRectCenterMoveTo(&tiny, &tenth);
    // For an empty rectangle at the origin the offset equals the target point, so the float
    // rounding of the offset shows directly: 0.1f widened to double is not 0.1.
    EXPECT_EQ(tiny.origin, (NSPoint{0.1f, 0.3f}));
    NSRectCenterMoveTo(nullptr, &tenth);
}

}  // namespace
}  // namespace borrin
