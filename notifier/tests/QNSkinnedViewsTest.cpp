/*
 * Checks how views take their look from the drawing rules in a bundle's constant lists and how the
 * pointer and the enabled state change it. Where a test needs a skin, it writes images and lists
 * before it creates the views that read them. It then sends pointer events through a window or
 * calls the view directly, and reads back states, pixels, frames or redraw counts. Pixels are
 * compared as alpha, red, green, blue words, while the lists hold colours as red, green, blue,
 * alpha text from 0 to 255.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "SkinBundle.h"
#include "orvel/ui/testing.h"
#include "orvel/ui/window.h"
#include "ui/QNButton.h"
#include "ui/QNFeedContentView.h"
#include "ui/QNFrameView.h"

namespace qn::test {
namespace {

using orvel::Value;
using orvel::ui::Point;
using orvel::ui::Rect;
using orvel::ui::testing::Driver;

// A close button skin with an image per state, in a borderless window.
class SkinnedButtonTest : public ::testing::Test {
protected:
    // Each state has a colour of its own, so a single pixel tells which image was drawn: grey for
    // normal, blue for over, red for pressed, green for disabled. The bundle is filled before the
    // button is built from its resources.
    SkinnedButtonTest() {
        bundle.WriteImage("close.png", 16, 16, 0xff808080);
        bundle.WriteImage("close-over.png", 16, 16, 0xff0000ff);
        bundle.WriteImage("close-down.png", 16, 16, 0xffff0000);
        bundle.WriteImage("close-off.png", 16, 16, 0xff00ff00);
        bundle.WriteConstants("Ticker.plist", {{"Drawing-CloseButton",
                                                Value(Rule("None", {},
                                                           {{"Default", Value("close.png")},
                                                            {"Default-MouseOver", Value("close-over.png")},
                                                            {"Default-MouseDown", Value("close-down.png")},
                                                            {"Default-Disable", Value("close-off.png")}}))}});
        window = std::make_shared<orvel::ui::Window>(Rect{0, 0, 100, 60}, orvel::ui::Borderless);
        button = std::make_shared<QNCloseButton>(&bundle.Resources(), Rect{10, 10, 16, 16});
        // The title is set so that a test can check that the finished button no longer has one.
        button->setTitle("Close");
        button->setTag(7);
        button->setAction([this](orvel::ui::Object&) { ++clicks; });
        button->awakeFromNib();
        window->contentView()->addSubview(button);
        window->makeKeyAndOrderFront();
    }

    // The state and the colour the window shows in the button's middle after drawing.
    std::pair<int, std::uint32_t> Drawn() {
        // The window is rendered before the state is read, so both halves of the pair describe the
        // same drawing. The button covers 10 to 26 in both directions, which puts its middle at
        // 18; image rows count from the top, so the row is 60 - 18 = 42.
        const orvel::ui::Image image = window->render();
        return {button->frameImageDraw()->stateType(), image.pixel(18, 60 - 18)};
    }

    // Members are destroyed in reverse order, so the button and the window go before the
    // application and before the bundle whose resources the button was given.
    SkinBundle bundle;
    TestApplication test;
    std::shared_ptr<orvel::ui::Window> window;
    std::shared_ptr<QNCloseButton> button;
    int clicks = 0;
};

TEST_F(SkinnedButtonTest, TheSkinFollowsThePointerPressAndEnabledState) {
    Driver d(*window);
    EXPECT_EQ(button->title(), "");  // the skin carries the look
    EXPECT_EQ(Drawn(), std::make_pair(int(QNFrameStateNormal), 0xff808080u));
    d.hoverAt({18, 18});
    EXPECT_EQ(Drawn(), std::make_pair(int(QNFrameStateMouseOver), 0xff0000ffu));
    d.pressAt({18, 18});
    EXPECT_EQ(Drawn(), std::make_pair(int(QNFrameStateMouseDown), 0xffff0000u));
    // Dragged out, the press is still tracked; released outside, no click and no longer over.
    d.dragTo({60, 40});
    EXPECT_EQ(Drawn().first, QNFrameStateMouseDown);
    d.releaseAt({60, 40});
    EXPECT_EQ(Drawn().first, QNFrameStateNormal);
    EXPECT_EQ(clicks, 0);
    // Released inside: a click, and the pointer is over the button again.
    d.hoverAt({18, 18});
    d.pressAt({18, 18});
    d.releaseAt({18, 18});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Drawn().first, QNFrameStateMouseOver);

    // The pointer leaves and comes back while the button is disabled. The disabled image wins, yet
    // the pointer's return is not lost: enabling the button is enough to bring back the over state
    // without another move.
    button->setEnabled(false);
    window->mouseMovedTo({60, 40});
    window->mouseMovedTo({18, 18});
    EXPECT_EQ(Drawn(), std::make_pair(int(QNFrameStateDisable), 0xff00ff00u));
    button->setEnabled(true);

    // Hidden under the pointer and shown again: drawn normal.
    EXPECT_EQ(Drawn().first, QNFrameStateMouseOver);
    // The pointer does not move here, so only hiding and showing can clear the over state. Hiding
    // by key has to work like a direct call to setHidden.
    button->setValueForKey("hidden", true);  // as a binding hides it
    button->setHidden(false);
    EXPECT_EQ(Drawn().first, QNFrameStateNormal);
}

TEST_F(SkinnedButtonTest, AStateSetTwiceRedrawsOnceAndAnEqualFrameKeepsTheTrackingRectangle) {
    // The count is compared with its value at this point, since setting up the button may already
    // have asked for redraws.
    const unsigned long before = button->displayCount();
    button->setFrameImageDrawStateType(QNFrameStateMouseOver);
    button->setFrameImageDrawStateType(QNFrameStateMouseOver);
    EXPECT_EQ(button->displayCount(), before + 1);

    const int tag = button->trackingRectTag();
    button->setFrame(button->frame());
    EXPECT_EQ(button->trackingRectTag(), tag);
    // A changed frame must replace the tracking rectangle, not add one: with two, the old area
    // would go on reporting the pointer. The rectangle is in the button's own coordinates, so its
    // origin is {0, 0} although the frame starts at {20, 10}.
    button->setFrame({20, 10, 20, 20});
    EXPECT_NE(button->trackingRectTag(), tag);
    ASSERT_EQ(button->trackingRects().size(), 1u);
    EXPECT_EQ(button->trackingRects()[0].rect, (Rect{0, 0, 20, 20}));
}

TEST(QNSkinnedViews, EachClassTakesItsRuleFromItsConstantList) {
    SkinBundle bundle;
    // Horizontal differs from None, the type of a view without a rule, so a class that looked
    // under another key or in another list would fail the loop below.
    const Value rule(Rule("Horizontal", {}, {{"Default", Value("x.png")}}));
    bundle.WriteConstants("Ticker.plist", {{"Drawing-Content", rule}, {"Drawing-CloseButton", rule}});
    bundle.WriteConstants("Feed.plist", {{"Drawing-Header", rule},
                                         {"Drawing-HeaderButton", rule},
                                         {"Drawing-HeaderLeftButton", rule},
                                         {"Drawing-HeaderRightButton", rule},
                                         {"Drawing-PushButton", rule}});
    bundle.WriteConstants("Window.plist", {{"Drawing-ResizeBox", rule}});
    QNBundleResources* r = &bundle.Resources();
    std::vector<std::pair<std::string, QNFrameImageDrawIncluding*>> skinned;
    QNTickerContentView content(r);
    QNFeedHeaderView header(r);
    QNResizeView resize(r);
    QNCloseButton close(r);
    QNFeedHeaderButton headerButton(r);
    QNFeedHeaderLeftButton left(r);
    QNFeedHeaderRightButton right(r);
    QNFeedPushButton push(r);
    // The loop reaches the views through the skin interface they share, so one check serves views
    // and buttons alike.
    for (QNFrameImageDrawIncluding* object : std::initializer_list<QNFrameImageDrawIncluding*>{
             &content, &header, &resize, &close, &headerButton, &left, &right, &push})
        EXPECT_EQ(object->frameImageDraw()->partitionType(), QNFramePartitionHorizontal);
    // No rule: partition None with no images.
    QNFrameView plain(r);
    QNButton plainButton(r);
    QNDraggableContentView draggable(r);
    for (QNFrameImageDrawIncluding* object :
         std::initializer_list<QNFrameImageDrawIncluding*>{&plain, &plainButton, &draggable}) {
        EXPECT_EQ(object->frameImageDraw()->partitionType(), QNFramePartitionNone);
        EXPECT_EQ(object->frameImageDraw()->imageForPart(QNFramePartCenter), nullptr);
    }
    // Which presses move a window movable by its background.
    EXPECT_FALSE(plain.mouseDownCanMoveWindow());
    EXPECT_FALSE(header.mouseDownCanMoveWindow());
    EXPECT_TRUE(content.mouseDownCanMoveWindow());
    EXPECT_TRUE(resize.mouseDownCanMoveWindow());
    EXPECT_TRUE(QNImageView().mouseDownCanMoveWindow());
    // For this view the answer is a stored setting that starts as false and follows its setter.
    EXPECT_FALSE(draggable.mouseDownCanMoveWindow());
    draggable.setMouseDownCanMoveWindow(true);
    EXPECT_TRUE(draggable.mouseDownCanMoveWindow());

    // The defaults of an object without a skin only say so.
    struct Unskinned : QNFrameImageDrawIncluding {
    } unskinned;
    EXPECT_EQ(unskinned.frameImageDraw(), nullptr);
    unskinned.setFrameImageDrawStateType(1);
    // Each of the two default methods writes one entry. The log covers the whole test, so a size
    // of 2 also shows that the views above wrote nothing. The check is an ASSERT because the next
    // line reads the first entry.
    ASSERT_EQ(bundle.log.size(), 2u);
    EXPECT_NE(bundle.log[0].find("not implemented: frameImageDraw"), std::string::npos);
}

TEST(QNSkinnedViews, AFadingFrameViewRedrawsOnlyWhenItsFractionChanges) {
    SkinBundle bundle;
    QNFrameView view(&bundle.Resources(), {0, 0, 10, 10});
    // The second call passes the fraction already set and must not ask for another redraw. 0.5 is
    // exact in binary, so the float can be compared with a double for equality.
    const unsigned long before = view.displayCount();
    view.setFrameImageDrawFraction(0.5f);
    view.setFrameImageDrawFraction(0.5f);
    EXPECT_EQ(view.displayCount(), before + 1);
    EXPECT_EQ(view.frameImageDraw()->fraction(), 0.5);
    // The view must hand back this very object and not a copy, hence the comparison of pointers.
    auto replacement = std::make_shared<QNFrameImageDraw>(&bundle.Resources());
    view.setFrameImageDraw(replacement);
    EXPECT_EQ(view.frameImageDraw(), replacement.get());
}

TEST(QNSkinnedViews, DraggableContentHandsItsPressesToItsOwner) {
    SkinBundle bundle;
    TestApplication test;
    auto window = std::make_shared<orvel::ui::Window>(Rect{0, 0, 100, 60}, orvel::ui::Borderless);
    auto content = std::make_shared<QNDraggableContentView>(&bundle.Resources(), Rect{0, 0, 100, 60});
    window->setContentView(content);
    std::vector<std::string> heard;
    // The handlers hold the local list by reference, so they may run only while this test does.
    // The press handler also notes the location, to show that the event itself is passed on.
    content->setMouseDownSelector(
        [&](const orvel::ui::MouseEvent& e) { heard.push_back("down " + toString(e.locationInWindow)); });
    content->setMouseDraggedSelector([&](const orvel::ui::MouseEvent&) { heard.push_back("drag"); });
    content->setMouseUpSelector([&](const orvel::ui::MouseEvent&) { heard.push_back("up"); });
    window->makeKeyAndOrderFront();
    Driver d(*window);
    // One drag step and a release at the point where it ended must give a single "drag" between
    // "down" and "up".
    d.pressAt({5, 6});
    d.dragTo({7, 8});
    d.releaseAt({7, 8});
    EXPECT_EQ(heard, (std::vector<std::string>{"down {5, 6}", "drag", "up"}));
}

// One state of a button and the title colour it must lead to; down and over are set apart from
// each other, so they can be combined.
struct TitleCase {
    const char* name;
    bool enabled, down, over;
    orvel::ui::Color expected;
};

TEST(QNSkinnedViews, FeedButtonTitlesTakeTheirStatesColourAndSizeToTheirSkin) {
    SkinBundle bundle;
    bundle.WriteImage("push.png", 30, 22, 0xffcccccc);
    // The colour text "bad" cannot be read as four numbers, so the disabled title must fall back
    // to black. The other colours differ from each other and from black, so a mixed-up state
    // shows.
    bundle.WriteConstants(
        "Feed.plist",
        {{"Drawing-PushButton", Value(Rule("Horizontal", {}, {{"Default", Value("push.png")}}))},
         {"PushButtonTitleSideSpace", Value(10.0)},
         {"PushButtonTitleFontSize", Value("large")},  // wrong kind: the default
         {"PushButtonStringColor", Value("0 0 255 255")},
         {"PushButtonStringColorMO", Value("255 0 0 255")},
         {"PushButtonStringColorMD", Value("0 255 0 255")},
         {"PushButtonStringColorDisable", Value("bad")}});
    // The size of 1 by 1 is only a start for sizeToFit, which must replace it and keep the origin
    // {5, 6}.
    QNFeedPushButton push(&bundle.Resources(), {5, 6, 1, 1});
    EXPECT_EQ(push.settings().fontSize, 12);
    // The states have a rank: disabled, then pressed, then pointer over, then normal. The third
    // case is both pressed and under the pointer and takes the pressed colour; the last is under
    // the pointer too, but disabled decides.
    const TitleCase cases[] = {
        {"normal", true, false, false, {0, 0, 1, 1}},
        {"over", true, false, true, {1, 0, 0, 1}},
        {"down", true, true, true, {0, 1, 0, 1}},
        {"disabled under the pointer", false, false, true, orvel::ui::Color::black()},
    };
    for (const TitleCase& c : cases) {
        push.setEnabled(c.enabled);
        // There is no window to track a press here, so the pressed state is set on the cell
        // directly.
        push.buttonCell().setNowMouseDown(c.down);
        c.over ? push.mouseEntered({}) : push.mouseExited({});
        EXPECT_EQ(push.foregroundColor(), c.expected) << c.name;
    }
    push.setTitle("Open");
    // The width is that of the text plus the side space at both ends, 2 * 10 = 20, rounded to a
    // whole number. The height of 22 is that of the skin's default image.
    push.sizeToFit();
    EXPECT_EQ(
        push.frame(),
        (Rect{5, 6, std::round(20 + orvel::ui::measureText("Open", QNSystemFontOfSize(12)).width), 22}));

    // Without a default image the button has no height.
    QNFeedHeaderButton header(&bundle.Resources(), {0, 0, 50, 50});
    // The list written above has no rule for this class, so the starting height of 50 must shrink
    // to 0.
    header.sizeToFit();
    EXPECT_EQ(header.frame().height(), 0);
}

TEST(QNSkinnedViews, TheFeedBodyIsItsColourWithADoubleLineUnderTheHeader) {
    SkinBundle bundle;
    bundle.WriteConstants("Feed.plist", {{"ContentColor", Value("255 255 255 255")},
                                         {"LineColorTop", Value("255 0 0 255")},
                                         {"LineColorBottom", Value("0 0 255 255")}});
    TestApplication test;
    auto window = std::make_shared<orvel::ui::Window>(Rect{0, 0, 40, 30}, orvel::ui::Borderless);
    auto body = std::make_shared<QNFeedContentView>(&bundle.Resources(), Rect{0, 0, 40, 30});
    // The header spans y 20 to 30 in a view 30 high, so its lower edge lies at image row 30 - 20 =
    // 10.
    auto header = std::make_shared<orvel::ui::View>(Rect{0, 20, 40, 10});
    window->setContentView(body);
    body->addSubview(header);
    // The body gets a plain pointer here besides the subview added above, so the header must stay
    // alive as long as the body may draw. Both calls come before awakeFromNib, so the body knows
    // its header when it is set up.
    body->setHeaderView(header.get());
    body->awakeFromNib();
    const orvel::ui::Image image = window->render();
    // Rows count from the top: the header's lower edge is row 10; the lines lie just below it.
    EXPECT_EQ(image.pixel(20, 10), 0xffff0000u);
    // Each line is one row high: the top colour on row 10, the bottom colour on row 11, and the
    // content colour again from row 12.
    EXPECT_EQ(image.pixel(20, 11), 0xff0000ffu);
    EXPECT_EQ(image.pixel(20, 12), 0xffffffffu);
    // Columns 0 and 39 are the first and last of the 40, so the lines must run the full width
    // without a margin.
    EXPECT_EQ(image.pixel(0, 10), 0xffff0000u);
    EXPECT_EQ(image.pixel(39, 11), 0xff0000ffu);
}

}  // namespace
}  // namespace qn::test
