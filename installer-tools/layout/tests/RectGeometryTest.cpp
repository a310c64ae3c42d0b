/*
 * Checks the rectangle geometry with plain numbers: the readers, the treatment of null, the
 * changers and the centre move. The changers share one table in which each case starts from the
 * same rectangle, so a new changer of that signature needs only a new row. The expected values are
 * compared exactly, which works because the chosen numbers and their halves are exact in float.
 */
#include "InstallerLayout/RectGeometry.h"

#include <gtest/gtest.h>

namespace {

using insttools::FloatPoint;
using insttools::FloatRect;
using namespace insttools;

TEST(RectGeometry, ReadersGiveEdgesAndPoints) {
    // The odd height makes the vertical centre fall on a half, 20 + 20.5 = 40.5, so a centre cut
    // to a whole number would show.
    const FloatRect r{10, 20, 30, 41};
    EXPECT_EQ(NSRectLeft(&r), 10);
    EXPECT_EQ(NSRectRight(&r), 40);
    EXPECT_EQ(NSRectBottom(&r), 20);
    EXPECT_EQ(NSRectTop(&r), 61);
    EXPECT_EQ(NSRectWidth(&r), 30);
    EXPECT_EQ(NSRectHeight(&r), 41);
    EXPECT_EQ(NSRectCenterVertical(&r), 40.5f);
    EXPECT_EQ(NSRectLeftBottom(&r), (FloatPoint{10, 20}));
    EXPECT_EQ(NSRectLeftTop(&r), (FloatPoint{10, 61}));
    EXPECT_EQ(NSRectRightBottom(&r), (FloatPoint{40, 20}));
    EXPECT_EQ(NSRectRightTop(&r), (FloatPoint{40, 61}));
    EXPECT_EQ(NSRectCenter(&r), (FloatPoint{25, 40.5f}));
}

TEST(RectGeometry, NullRectanglesReadZeroAndAreLeftAlone) {
    // Readers are grouped by return type, since the elements of one braced list must share a
    // function pointer type.
    for (auto reader :
         {NSRectLeft, NSRectRight, NSRectBottom, NSRectTop, NSRectWidth, NSRectHeight, NSRectCenterVertical})
        EXPECT_EQ(reader(nullptr), 0);
    for (auto reader : {NSRectLeftBottom, NSRectLeftTop, NSRectRightBottom, NSRectRightTop, NSRectCenter})
        EXPECT_EQ(reader(nullptr), (FloatPoint{}));
    // One changer each for moving, growing at the end edge, setting a size with the end kept, and
    // putting the start edge at a place.
    for (auto changer :
         {NSRectHorizontalMove, NSRectTopResize, NSRectSetWidthResizingLeft, NSRectLeftResizeTo})
        EXPECT_EQ(changer(nullptr, 5), nullptr);
    // A null point must leave a valid rectangle untouched, just as a null rectangle must be
    // tolerated with a valid point.
    FloatRect r{1, 2, 3, 4};
    const FloatPoint p{9, 9};
    NSRectCenterMoveTo(nullptr, &p);
    NSRectCenterMoveTo(&r, nullptr);
    EXPECT_EQ(r, (FloatRect{1, 2, 3, 4}));
}

TEST(RectGeometry, ChangersMoveAndResizeByEdges) {
    using Changer = FloatRect* (*)(FloatRect*, float);
    const FloatRect start{10, 20, 30, 40};  // right 40, top 60
    // The rows past an opposite edge show the differing limits. LeftResize by -50 gives width 30 -
    // 50 = -20 and x 10 + 50 = 60, while RightResize by -50 is held to -30 and ends at width 0.
    // LeftResizeTo 90 stops at the right edge: x becomes min(90, 40) = 40 and the width 0.
    const struct {
        const char* name;
        Changer changer;
        float v;
        FloatRect expected;
    } cases[] = {
        {"HorizontalMove", NSRectHorizontalMove, -5, {5, 20, 30, 40}},
        {"VerticalMove", NSRectVerticalMove, 7, {10, 27, 30, 40}},
        {"LeftMoveTo", NSRectLeftMoveTo, 100, {100, 20, 30, 40}},
        {"RightMoveTo", NSRectRightMoveTo, 100, {70, 20, 30, 40}},
        {"BottomMoveTo", NSRectBottomMoveTo, 0, {10, 0, 30, 40}},
        {"TopMoveTo", NSRectTopMoveTo, 100, {10, 60, 30, 40}},
        {"CenterMoveToVertical", NSRectCenterMoveToVertical, 0, {10, -20, 30, 40}},
        {"LeftResize out", NSRectLeftResize, 12, {-2, 20, 42, 40}},
        {"LeftResize past the right edge", NSRectLeftResize, -50, {60, 20, -20, 40}},
        {"BottomResize out", NSRectBottomResize, 5, {10, 15, 30, 45}},
        // No limit downwards: the height turns negative.
        {"BottomResize past the top", NSRectBottomResize, -50, {10, 70, 30, -10}},
        {"RightResize", NSRectRightResize, 5, {10, 20, 35, 40}},
        {"RightResize past the left edge", NSRectRightResize, -50, {10, 20, 0, 40}},
        {"TopResize in", NSRectTopResize, -15, {10, 20, 30, 25}},
        {"TopResize past the bottom", NSRectTopResize, -50, {10, 20, 30, 0}},
        {"SetWidthResizingRight", NSRectSetWidthResizingRight, 50, {10, 20, 50, 40}},
        {"SetWidthResizingRight negative", NSRectSetWidthResizingRight, -1, {10, 20, 30, 40}},
        {"SetWidthResizingLeft", NSRectSetWidthResizingLeft, 50, {-10, 20, 50, 40}},
        {"SetWidthResizingLeft negative", NSRectSetWidthResizingLeft, -1, {10, 20, 30, 40}},
        {"SetHeightResizingTop", NSRectSetHeightResizingTop, 0, {10, 20, 30, 0}},
        {"SetHeightResizingBottom", NSRectSetHeightResizingBottom, 50, {10, 10, 30, 50}},
        {"SetHeightResizingBottom negative", NSRectSetHeightResizingBottom, -1, {10, 20, 30, 40}},
        {"SetHeightResizingBottom zero keeps the top", NSRectSetHeightResizingBottom, 0, {10, 60, 30, 0}},
        {"LeftResizeTo", NSRectLeftResizeTo, 0, {0, 20, 40, 40}},
        {"LeftResizeTo right of the right edge", NSRectLeftResizeTo, 90, {40, 20, 0, 40}},
        {"BottomResizeTo", NSRectBottomResizeTo, 30, {10, 30, 30, 30}},
        {"BottomResizeTo above the top", NSRectBottomResizeTo, 90, {10, 60, 30, 0}},
        {"RightResizeTo", NSRectRightResizeTo, 100, {10, 20, 90, 40}},
        {"RightResizeTo left of the left edge", NSRectRightResizeTo, -5, {10, 20, 0, 40}},
        {"TopResizeTo", NSRectTopResizeTo, 25, {10, 20, 30, 5}},
        {"TopResizeTo below the bottom", NSRectTopResizeTo, 0, {10, 20, 30, 0}},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, because the changer edits the rectangle it is given.
        FloatRect r = start;
        // The call happens inside this check, which wants the same pointer back; the next line
        // then looks at the changed rectangle.
        EXPECT_EQ(c.changer(&r, c.v), &r) << c.name;
        EXPECT_EQ(r, c.expected) << c.name;
    }
}

TEST(RectGeometry, CenterMoveToPutsTheCentreOnThePoint) {
    // The centre starts at (25.5, 40.5), so reaching (0, 100) shifts x by -25.5 and y by 59.5,
    // giving (-15.5, 79.5) with the size unchanged.
    FloatRect r{10, 20, 31, 41};
    const FloatPoint p{0, 100};
    NSRectCenterMoveTo(&r, &p);
    EXPECT_EQ(r, (FloatRect{-15.5f, 79.5f, 31, 41}));
    EXPECT_EQ(NSRectCenter(&r), p);
}

// Moving an edge to a place works on the size alone (x = v - width), far from the origin too; the
// utility library's form ((v - right) + x, the distance rounded to single precision) would give 0.
TEST(RectGeometry, MovingAnEdgeToAPlaceKeepsTheSizeExactly) {
    // Near 1e8 neighbouring floats are 8 apart, so x + width rounds back to 1e8 and the size of 1
    // is lost. Computing 0.5 - 1 = -0.5 from the size alone avoids that sum.
    FloatRect r{1e8f, 1e8f, 1, 1};
    NSRectRightMoveTo(&r, 0.5f);
    NSRectTopMoveTo(&r, 0.5f);
    EXPECT_EQ(r, (FloatRect{-0.5f, -0.5f, 1, 1}));
}

}  // namespace
