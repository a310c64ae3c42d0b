/*
 * Checks that the view helpers carry the geometry over to a view's frame, that changers cause no
 * redraw, and that a button is sized around its caption. The limits of the geometry have their own
 * test; here a selection of changers shows that each name reaches the right function.
 */
#include "InstallerLayout/ViewLayout.h"

#include <gtest/gtest.h>

#include "orvel/ui/text_metrics.h"

namespace {

namespace kit = insttools::ALNAppKitExtend;
using insttools::FloatPoint;
using orvel::ui::Rect;

TEST(ViewLayout, ChangersApplyTheGeometryToTheFrameWithoutARedraw) {
    using Change = void (*)(orvel::ui::View&, float);
    // Two rows go through the centre instead of a single edge: horizontalCenterMoveTo 0 moves the
    // centre from 25 to 0, so x becomes 10 - 25 = -15.
    const struct {
        const char* name;
        Change change;
        float v;
        Rect expected;
    } cases[] = {
        {"rightMoveTo", kit::rightMoveTo, 100, {70, 20, 30, 40}},
        {"topMoveTo", kit::topMoveTo, 100, {10, 60, 30, 40}},
        {"leftResize", kit::leftResize, 12, {-2, 20, 42, 40}},
        {"topResize", kit::topResize, -50, {10, 20, 30, 0}},
        {"setWidthResizingLeft", kit::setWidthResizingLeft, 50, {-10, 20, 50, 40}},
        {"setHeightResizingBottom", kit::setHeightResizingBottom, 0, {10, 60, 30, 0}},
        {"leftResizeTo", kit::leftResizeTo, 90, {40, 20, 0, 40}},
        {"rightResizeTo", kit::rightResizeTo, -5, {10, 20, 0, 40}},
        {"verticalCenterMoveTo", kit::verticalCenterMoveTo, 0, {10, -20, 30, 40}},
        {"horizontalCenterMoveTo", kit::horizontalCenterMoveTo, 0, {-15, 20, 30, 40}},
    };
    for (const auto& c : cases) {
        orvel::ui::View view(Rect{10, 20, 30, 40});
        // Taken after construction, so only redraws caused by the change itself can make the
        // counts differ.
        const auto redraws = view.displayCount();
        c.change(view, c.v);
        EXPECT_EQ(view.frame(), c.expected) << c.name;
        EXPECT_EQ(view.displayCount(), redraws) << c.name;
    }
}

TEST(ViewLayout, ReadersSeeTheFrame) {
    const orvel::ui::View view(Rect{10, 20, 31, 40});
    EXPECT_EQ(kit::right(view), 41);
    EXPECT_EQ(kit::top(view), 60);
    EXPECT_EQ(kit::center(view), (FloatPoint{25.5f, 40}));
    EXPECT_EQ(kit::horizontalCenter(view), 25.5f);
    EXPECT_EQ(kit::verticalCenter(view), 40);
    EXPECT_EQ(kit::rightTop(view), (FloatPoint{41, 60}));
}

TEST(ViewLayout, TheSecondNameIsTheSameCode) {
    orvel::ui::View view(Rect{0, 0, 10, 10});
    // The right edge at 50 with width 10 puts the left edge at 40, read back through the other
    // name.
    insttools::TPYAppKitExtend::rightMoveTo(view, 50);
    EXPECT_EQ(kit::left(view), 40);
}

TEST(ViewLayout, ButtonSizesToItsCaptionPlusTwelveToTheLeftAndAtLeastTheMinimum) {
    // Where the toolkit's own sizing leaves the right edge: the origin kept, the caption's width.
    orvel::ui::Button probe(Rect{200, 10, 1, 1}, "Cancel");
    probe.sizeToFit();
    const double fittedRight = probe.frame().maxX();
    const double fittedWidth = probe.frame().width();
    // A minimum of 0 leaves just the 12 extra points, one equal to that width changes nothing, and
    // a larger one becomes the width.
    const struct {
        float minimum;
        double width;
    } cases[] = {
        {0, fittedWidth + 12},
        {static_cast<float>(fittedWidth + 12), fittedWidth + 12},
        {static_cast<float>(fittedWidth + 40.5), fittedWidth + 40.5},
    };
    for (const auto& c : cases) {
        orvel::ui::Button button(Rect{200, 10, 1, 1}, "Cancel");
        kit::sizeToFit(button, c.minimum);
        EXPECT_EQ(button.frame().width(), c.width) << c.minimum;
        // The right edge must match the toolkit's own fit in every case, which shows that all the
        // extra width went to the left.
        EXPECT_EQ(button.frame().maxX(), fittedRight) << c.minimum;
        EXPECT_EQ(button.frame().y(), 10) << c.minimum;
    }
}

}  // namespace
