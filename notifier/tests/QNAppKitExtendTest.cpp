/*
 * Checks the helper functions that place, size and colour views, windows and text fields, mostly
 * through tables of inputs with the exact result expected. Coordinates run upward from the
 * bottom-left corner, so keeping or setting a top edge means subtracting heights, and many of the
 * expected numbers come from that. The table loops build fresh views or copy the rectangle for
 * each row, which keeps one row's result out of the next.
 */
#include "ui/QNAppKitExtend.h"

#include <gtest/gtest.h>

#include "SkinBundle.h"
#include "orvel/ui/responder.h"

namespace qn::test {
namespace {

using orvel::ui::Color;
using orvel::ui::Point;
using orvel::ui::Rect;
using orvel::ui::View;

// One row per corner helper; expected is the resulting origin in the superview's own coordinates.
struct CornerCase {
    const char* name;
    void (*place)(View&, Point);
    Point expected;
};

// A 20 x 10 view placed by each corner at (3, 4) in a 100 x 50 superview.
TEST(QNAppKitExtend, CornerPlacementMeasuresFromItsOwnCornerOfTheSuperview) {
    const CornerCase cases[] = {
        {"top left", setTopLeft, {3, 36}},
        {"top right", setTopRight, {77, 36}},
        {"bottom left", setBottomLeft, {3, 4}},
        {"bottom right", setBottomRight, {77, 4}},
    };
    for (const CornerCase& c : cases) {
        // The superview's own origin (7, 7) must not leak into the result: top left gives y = 50 -
        // 4 - 10 = 36, and top right gives x = 100 - 3 - 20 = 77.
        auto superview = std::make_shared<View>(Rect{7, 7, 100, 50});
        auto view = std::make_shared<View>(Rect{0, 0, 20, 10});
        superview->addSubview(view);
        c.place(*view, {3, 4});
        EXPECT_EQ(view->frame(), (Rect{c.expected, {20, 10}})) << c.name;
    }
    // Without a superview its height counts as 0, so y = 0 - 4 - 10 = -14.
    View alone(Rect{0, 0, 20, 10});
    setTopLeft(alone, {3, 4});
    EXPECT_EQ(alone.frame().origin, (Point{3, -14}));
}

TEST(QNAppKitExtend, SizeAndPositionTextsTakeOnlyTheirOwnSeparator) {
    struct Case {
        std::string text;
        Rect afterSize;     // setFrameSizeFromString: "w h"
        Rect afterTopLeft;  // setTopLeftFromString: "x\ty"
    };
    const Rect start{1, 2, 20, 10};
    // Both parsers see each text. Unless it splits into exactly two numbers at the parser's own
    // separator, the frame stays as it was. For "3\t4" the top edge goes 4 below the superview's
    // top, so y = 50 - 4 - 10 = 36.
    const Case cases[] = {
        {"30 12", {1, 2, 30, 12}, start},
        {"3\t4", start, {3, 36, 20, 10}},
        {"3\t4\t5", start, start},
        {"", start, start},
        {"3 x", start, start},
        {"2.5 7.25", {1, 2, 2.5, 7.25}, start},
    };
    for (const Case& c : cases) {
        auto superview = std::make_shared<View>(Rect{0, 0, 100, 50});
        auto sized = std::make_shared<View>(start), placed = std::make_shared<View>(start);
        superview->addSubview(sized);
        superview->addSubview(placed);
        setFrameSizeFromString(*sized, &c.text);
        setTopLeftFromString(*placed, &c.text);
        EXPECT_EQ(sized->frame(), c.afterSize) << "\"" << c.text << "\"";
        EXPECT_EQ(placed->frame(), c.afterTopLeft) << "\"" << c.text << "\"";
    }
    View view(start);
    // A null text is accepted and leaves the frame alone, like a text that cannot be read.
    setFrameSizeFromString(view, nullptr);
    setBottomRightFromString(view, nullptr);
    EXPECT_EQ(view.frame(), start);

    orvel::ui::Window window(Rect{0, 0, 50, 40}, orvel::ui::Borderless);
    const std::string spaced = "300 120", tabbed = "300\t120";
    // The window variant splits at a tab, unlike the view's size parser, so the spaced text must
    // leave 50 x 40 in place.
    setSizeFromString(window, &spaced);
    EXPECT_EQ(window.contentRect().size, (orvel::ui::Size{50, 40}));
    setSizeFromString(window, &tabbed);
    EXPECT_EQ(window.contentRect().size, (orvel::ui::Size{300, 120}));
}

TEST(QNAppKitExtend, ColourTextsGiveFourComponentsOrTheSpare) {
    const Color spare{0.1, 0.2, 0.3, 0.4};
    struct Case {
        const char* text;
        Color expected;
    };
    // Each component is divided by 255, so 51 gives 0.2 and 510 gives 2. A missing component,
    // another separator, a word or a number too large to hold returns the whole spare colour, not
    // a partly read one.
    const Case cases[] = {
        {"255 0 0 255", {1, 0, 0, 1}},
        {"0 51 102 255", {0, 0.2, 0.4, 1}},
        {"510 0 0 255", {2, 0, 0, 1}},  // not clamped
        {"255 0 0", spare},
        {"255,0,0,255", spare},
        {"", spare},
        {"red", spare},
        {"99999999999999999999 0 0 255", spare},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        EXPECT_EQ(colorWithRGBAString(&text, spare), c.expected) << "\"" << c.text << "\"";
    }
    EXPECT_EQ(colorWithRGBAString(nullptr, spare), spare);
}

TEST(QNAppKitExtend, RectanglesMoveIntoTheVisibleFrameTopAndLeftEdgesFirst) {
    // The visible frame ends at 780, below the screen's 800, so the expected tops show which of
    // the two is used.
    const orvel::ui::Screen screen{{0, 0, 1000, 800}, {0, 0, 1000, 780}};
    struct Case {
        const char* name;
        Rect rect;
        bool moved;
        Rect expected;
    };
    // A rectangle past the right or top edge is pulled back by its overhang: x = 1000 - 200 = 800,
    // y = 780 - 100 = 680. The opposite edge is not checked again afterwards, so a width of 1200
    // ends at x = 1000 - 1200 = -200 and a height of 900 at y = 780 - 900 = -120.
    const Case cases[] = {
        {"inside", {100, 100, 200, 100}, false, {100, 100, 200, 100}},
        {"over the top-right corner", {900, 750, 200, 100}, true, {800, 680, 200, 100}},
        {"below and left", {-20, -5, 200, 100}, true, {0, 0, 200, 100}},
        {"wider than the screen, starting inside", {10, 10, 1200, 100}, true, {-200, 10, 1200, 100}},
        {"taller than the screen", {10, 10, 100, 900}, true, {10, -120, 100, 900}},
    };
    for (const Case& c : cases) {
        Rect r = c.rect;
        EXPECT_EQ(frameMoveToVisible(screen, &r), c.moved) << c.name;
        EXPECT_EQ(r, c.expected) << c.name;
    }
    EXPECT_FALSE(frameMoveToVisible(screen, nullptr));

    // This variant corrects only a top edge that is too high. The x of 900 stays although the
    // right edge reaches 1100, and the low rectangle stays because its top, at 50, is visible.
    Rect high{900, 750, 200, 100};
    EXPECT_TRUE(frameTopMoveToVisible(screen, &high));
    EXPECT_EQ(high, (Rect{900, 680, 200, 100}));
    Rect low{900, -50, 200, 100};
    EXPECT_FALSE(frameTopMoveToVisible(screen, &low));
    EXPECT_EQ(low, (Rect{900, -50, 200, 100}));
}

TEST(QNAppKitExtend, WindowFramesStayWithinTheSizeLimitsTopEdgeKept) {
    orvel::ui::Window window(Rect{0, 0, 300, 200}, orvel::ui::Borderless);
    window.setMinSize({200, 100});
    window.setMaxSize({400, 300});
    struct Case {
        Rect proposed;
        bool changed;
        Rect expected;
        double dx, dy;
    };
    // dx and dy are the changes in size, not in position. In the third row the top edge is 50 +
    // 350 = 400; the height is cut to 300, so y becomes 100 and dy is -50, while the width grows
    // from 150 to 200 and dx is 50.
    const Case cases[] = {
        {{10, 50, 300, 200}, false, {10, 50, 300, 200}, 0, 0},
        {{10, 50, 300, 90}, true, {10, 40, 300, 100}, 0, 10},
        {{10, 50, 150, 350}, true, {10, 100, 200, 300}, 50, -50},
        {{10, 50, 500, 200}, true, {10, 50, 400, 200}, -100, 0},
    };
    for (const Case& c : cases) {
        Rect frame = c.proposed;
        // Starting from 99 proves that both outputs are written, as 0, even when the frame already
        // fits.
        double dx = 99, dy = 99;
        EXPECT_EQ(frameAdjustToResizable(window, &frame, &dx, &dy), c.changed);
        EXPECT_EQ(frame, c.expected);
        EXPECT_EQ(dx, c.dx);
        EXPECT_EQ(dy, c.dy);
    }
    // The two size differences are optional and may be left out.
    Rect frame{0, 0, 10, 10};
    EXPECT_TRUE(frameAdjustToResizable(window, &frame));
}

TEST(QNAppKitExtend, TextFieldHeightsFitTheirTextWithTheTopEdgeKept) {
    SkinBundle bundle;  // catches the log
    auto superview = std::make_shared<View>(Rect{0, 0, 300, 200});
    auto field = orvel::ui::TextField::label({10, 100, 200, 50}, "");
    superview->addSubview(field);
    // An empty text needs no height at all, not one blank line.
    EXPECT_EQ(calcHeightToFit(*field), 0);
    field->setStringValue("Notices");
    const double oneLine = calcHeightToFit(*field);
    // The fitted height is the measured text height plus five percent.
    EXPECT_NEAR(oneLine, orvel::ui::measureText("Notices", field->font()).height * 1.05, 1e-9);
    // The old top edge is 100 + 50 = 150, so the new origin must be 150 minus the fitted height.
    heightToFit(*field);
    EXPECT_EQ(field->frame(), (Rect{10, 150 - oneLine, 200, oneLine}));

    field->setStringValue("A title far wider than the two hundred points of this field, surely");
    // Only the log matters here: a text wider than the field is reported while its height is
    // calculated.
    calcHeightToFit(*field);
    ASSERT_FALSE(bundle.log.empty());
    EXPECT_NE(bundle.log.back().find("calculated unexpected width"), std::string::npos);
}

TEST(QNAppKitExtend, SmallHelpers) {
    EXPECT_EQ(QNIncrementRect({10, 10, 20, 30}, 2), (Rect{8, 8, 24, 34}));

    // Frames in the window's content view, however deep the view lies.
    orvel::ui::Window window(Rect{0, 0, 300, 200}, orvel::ui::Borderless);
    auto outer = std::make_shared<View>(Rect{10, 20, 200, 100});
    auto inner = std::make_shared<View>(Rect{5, 6, 100, 50});
    auto leaf = std::make_shared<View>(Rect{1, 2, 10, 10});
    window.contentView()->addSubview(outer);
    outer->addSubview(inner);
    inner->addSubview(leaf);
    // The origins add up through the parents: x = 10 + 5 + 1 = 16 and y = 20 + 6 + 2 = 28.
    EXPECT_EQ(frameInWindow(*leaf), (Rect{16, 28, 10, 10}));
    EXPECT_EQ(frameInWindow(*outer), (Rect{10, 20, 200, 100}));

    orvel::ui::Button push({0, 0, 10, 10}, "Open"),
        check({0, 0, 10, 10}, "Open", orvel::ui::ButtonType::CheckBox);
    sizeToFitForButton(push);
    sizeToFitForButton(check);
    orvel::ui::Button fitted({0, 0, 10, 10}, "Open");
    fitted.sizeToFit();
    // A push button gets 12 more than its plain fitted width; fitted has the same title and serves
    // as the yardstick.
    EXPECT_EQ(push.frame().width(), fitted.frame().width() + 12);
    EXPECT_FALSE(isChecked(check));
    setChecked(check, true);
    EXPECT_TRUE(isChecked(check));
    EXPECT_EQ(check.state(), orvel::ui::OnState);

    auto image = std::make_shared<orvel::ui::Image>(24, 16);
    orvel::ui::ImageView imageView(Rect{3, 4, 1, 1});
    setImageAndSize(imageView, image);
    EXPECT_EQ(imageView.frame(), (Rect{3, 4, 24, 16}));
    // A null image keeps the size set before instead of shrinking the view to nothing.
    setSizeFromImage(imageView, nullptr);
    EXPECT_EQ(imageView.frame(), (Rect{3, 4, 24, 16}));

    auto field = orvel::ui::TextField::label({0, 0, 10, 10}, "x");
    setEnabledTextColor(*field, false);
    EXPECT_NE(field->textColor(), Color::black());
    setEnabledTextColor(*field, true);
    EXPECT_EQ(field->textColor(), Color::black());

    orvel::ui::TableColumn column("title");
    column.headerCell()->setTitle("Title");
    // Inset, title, inset again, then the sort mark and its right inset.
    const double title = orvel::ui::measureText("Title", column.headerCell()->font()).width;
    using Header = orvel::ui::TableHeaderCell;
    EXPECT_DOUBLE_EQ(calcMinimumWidth(column),
                     2 * Header::kTitleInset + title + Header::kSortIndicatorWidth + Header::kTitleInset);
}

// A responder inserted after another goes between it and the one that followed it, whether the
// receiver is a view or a responder of its own.
TEST(QNAppKitExtend, InsertedRespondersGoRightAfterTheReceiver) {
    // The smallest concrete responder: it answers to nothing, since only its place in the chain is
    // tested.
    struct Named : orvel::ui::Responder {
        bool respondsTo(std::string_view) const override { return false; }
        void perform(std::string_view, orvel::ui::Object&) override {}
    };
    Named first, second, third;
    View view;
    insertNextResponder(view, &first);
    // Inserting second after first gives view, second, first: the newest one stands next to the
    // receiver.
    insertNextResponder(view, &second);
    EXPECT_EQ(view.nextResponder(), &second);
    EXPECT_EQ(second.nextResponder(), &first);
    EXPECT_EQ(first.nextResponder(), nullptr);
    insertNextResponder(second, &third);
    EXPECT_EQ(second.nextResponder(), &third);
    EXPECT_EQ(third.nextResponder(), &first);
    insertNextResponder(view, nullptr);  // nothing to insert: the chain stays
    EXPECT_EQ(view.nextResponder(), &second);
}

}  // namespace
}  // namespace qn::test
