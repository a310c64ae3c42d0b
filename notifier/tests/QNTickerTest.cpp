/*
 * Runs the ticker on the fixture's clock from opening to the end of the application. It collects
 * the unread titles, slides them one after another, then fades out and terminates, unless the
 * pointer, the close button or the feed window steps in. Tests set constants before Start and mark
 * items as read before the list is first built, because it is not built again. They then let time
 * pass with RunUntil until a condition holds, and judge by the recorded titles, the window's
 * animation and opacity, and whether the application has ended.
 */
#include <gtest/gtest.h>

#include "TickerFixture.h"
#include "orvel/ui/testing.h"

namespace qn::test {
namespace {

using orvel::Value;
using orvel::ui::testing::Driver;

// Each item must hold a string under Title, because the result of asString() is dereferenced
// directly.
std::vector<std::string> TitlesOf(const std::vector<Value::Dictionary>& items) {
    std::vector<std::string> titles;
    for (const auto& item : items) titles.push_back(*item.at("Title").asString());
    return titles;
}

using QNTickerTest = TickerFixture;

TEST_F(QNTickerTest, TwoUnreadItemsWithLeadInAndClosingSlideTwiceThenFadeOutAndEndTheApplication) {
    SetTickerConstants({{"TickerPreStringTitle", Value("STR_TICKER_LEAD_IN")},
                        {"TickerPostStringTitle", Value("STR_TICKER_CLOSING")}});
    // The tags and the %s in the last title must reach the record of ended titles unchanged: a
    // title is neither markup nor a format string.
    Start({Item("New driver 2.0"), Item("Read notice"),
           Item("Manual <b>%s</b>", "", "Software", 1'600'000'000)});
    MarkRead("Read notice");
    ticker_->awakeFromNib();
    ticker_->openTickerWindow();
    QNTickerWindow& window = *ticker_->tickerWindow();
    EXPECT_TRUE(window.isVisible());
    // Top-right corner of the visible frame.
    EXPECT_EQ(window.frame(), (orvel::ui::Rect{1280 - 320, 40 + 736 - 64, 320, 64}));

    ASSERT_TRUE(
        RunUntil([&] { return window.animationType() == QNTickerWindowAnimationFadeoutToTerminate; }));
    // The lead-in and the closing belong to each pass and do not just frame the whole run, so they
    // come twice as well. The test sets no loop count.
    const std::vector<std::string> pass = {"STR_TICKER_LEAD_IN", "New driver 2.0", "Manual <b>%s</b>",
                                           "STR_TICKER_CLOSING"};
    std::vector<std::string> twice = pass;
    twice.insert(twice.end(), pass.begin(), pass.end());
    EXPECT_EQ(ticker_->ended, twice);
    EXPECT_FALSE(ticker_->tickerView()->isSliding());

    // The fade is timed from the first moment its type is seen, which can be slightly after its
    // start, so the length is compared with a tolerance.
    const double fadeStart = Now();
    ASSERT_TRUE(RunUntil([&] { return app_.isTerminated(); }));
    EXPECT_NEAR(Now() - fadeStart, 2.55, 0.06);
    EXPECT_EQ(window.alphaValue(), 0);
    EXPECT_EQ(ticker_->closes, 1);
}

TEST_F(QNTickerTest, ALoopCountOfZeroEndsAfterOnePass) {
    // Zero means neither "show nothing" nor "go on for ever": each title still slides through once
    // before the application ends.
    SetTickerConstants({{"TickerSlideLoopCount", Value(orvel::Integer(0))}});
    // The second item has an older date than the one Item gives by default, so the date settles
    // the order.
    Start({Item("One"), Item("Two", "", "Software", 1'600'000'000)});
    ticker_->openTickerWindow();
    ASSERT_TRUE(RunUntil([&] { return app_.isTerminated(); }));
    EXPECT_EQ(ticker_->ended, (std::vector<std::string>{"One", "Two"}));
}

TEST_F(QNTickerTest, UnreadTitlesByPriorityDateCategoryAndTitleFirmwareOnlyWithPriorityOne) {
    // Priorities compare as numbers: 9 comes before 10, though as text "10" would sort first. A
    // missing and an empty priority rank alike, after 1 and before 9, and between those two the
    // newer date leads. "Firmware two" is left out although it is the newest, which also shows
    // that the category is matched without regard to case.
    Start({Item("Ten", "10"), Item("Nine older", "9", "Software", 1'600'000'000), Item("None newer"),
           Item("Firmware one", "1", "Firmware", 1'500'000'000, "OV-100"),
           Item("Firmware two", "2", "FIRMWARE", 1'800'000'000, "OV-100"), Item("Read", "1"),
           Item("Empty priority", "", "Software", 1'600'000'000)});
    MarkRead("Read");
    EXPECT_EQ(
        TitlesOf(ticker_->displayItems()),
        (std::vector<std::string>{"Firmware one", "None newer", "Empty priority", "Nine older", "Ten"}));
    // Built once: a later load's items do not change it.
    loaded_.clear();
    EXPECT_EQ(ticker_->displayItems().size(), 5u);
}

TEST_F(QNTickerTest, PriorityTitlesTakeThePriorityColour) {
    SetTickerConstants({{"TickerStringColorPriority1", Value("0 128 0 255")}});
    Start({Item("Urgent", "1"), Item("Plain", "3", "Software", 1'600'000'000)});
    ticker_->openTickerWindow();
    // The view uses one text field for all titles, so this reference stays good when the next
    // title comes. It also means that the priority colour has to be taken back, or "Plain" would
    // inherit it.
    QNTickerTextField& field = ticker_->tickerView()->textField();
    EXPECT_EQ(field.stringValue(), "Urgent");
    EXPECT_EQ(field.textColor(), (orvel::ui::Color{0, 128 / 255.0, 0, 1}));
    EXPECT_TRUE(field.isUnderlined());
    ASSERT_TRUE(RunUntil([&] { return field.stringValue() == "Plain"; }));
    EXPECT_EQ(field.textColor(), orvel::ui::Color::black());
}

TEST_F(QNTickerTest, ThePointerOverTheTickerHoldsTheTitleAndAClickPostsTheItemShown) {
    SetTickerConstants({{"TickerPreStringTitle", Value("STR_TICKER_LEAD_IN")}});
    Start({Item("Only news")});
    ticker_->openTickerWindow();
    QNTickerWindow& window = *ticker_->tickerWindow();
    QNTickerView& view = *ticker_->tickerView();
    // The title must be well on its way before the pointer arrives, so that holding it means
    // stopping a running slide.
    ASSERT_TRUE(RunUntil([&] { return view.textField().frame().x() < 100; }));
    Driver d(window);
    const orvel::ui::Rect strip = view.frame();
    const orvel::ui::Point inside{strip.midX(), strip.midY()};
    d.hoverAt(inside);
    EXPECT_TRUE(view.isMouseOver());
    EXPECT_EQ(window.cursorAt(inside), orvel::ui::Cursor::PointingHand);
    EXPECT_EQ(view.textField().textColor(), (orvel::ui::Color{0, 0, 1, 1}));
    const double held = view.textField().frame().x();
    // The condition never holds, so this only lets the clock run up to the limit of 30, and the
    // result is not needed. In that time the title may not move, no other may follow and the
    // application may not end.
    RunUntil([] { return false; }, 30);
    EXPECT_EQ(view.textField().frame().x(), held);
    EXPECT_EQ(ticker_->titles.size(), 1u);
    EXPECT_FALSE(app_.isTerminated());

    // A click on the lead-in posts the lead-in's own record, which names no item.
    d.pressAt(inside);
    d.releaseAt(inside);
    ASSERT_EQ(clicked_.size(), 1u);
    EXPECT_EQ(clicked_[0], (Value::Dictionary{{"Title", Value("STR_TICKER_LEAD_IN")}}));
    // Released off the strip: no click.
    d.pressAt(inside);
    d.releaseAt({5, 5});
    EXPECT_EQ(clicked_.size(), 1u);

    // Once the pointer leaves, the held lead-in slides on to its end, and only then does the
    // second title appear.
    d.hoverAt({5, 5});
    EXPECT_FALSE(view.isMouseOver());
    ASSERT_TRUE(RunUntil([&] { return ticker_->titles.size() == 2; }));
    EXPECT_EQ(ticker_->titles[1], "Only news");
    d.hoverAt(inside);
    d.pressAt(inside);
    d.releaseAt(inside);
    ASSERT_EQ(clicked_.size(), 2u);
    EXPECT_EQ(*clicked_[1].at("Title").asString(), "Only news");
    // A real item is posted with its other keys too, here Link, while the lead-in's record held
    // nothing but Title.
    EXPECT_TRUE(clicked_[1].contains("Link"));
}

// Gives the middle of a view in window coordinates, which the Driver expects; a null target view
// stands for the window. The bounds are converted and not the frame, since the frame is relative
// to the view's parent.
orvel::ui::Point CentreOf(const orvel::ui::View& view) {
    const orvel::ui::Rect r = view.convertRectToView(view.bounds(), nullptr);
    return {r.midX(), r.midY()};
}

TEST_F(QNTickerTest, TheCloseButtonPressedTwiceClosesOnceAndQuitsQuickly) {
    Start({Item("News")});
    ticker_->openTickerWindow();
    QNTickerWindow& window = *ticker_->tickerWindow();
    // The fade-in has to be over first, so that the close starts from full opacity and the time
    // measured is that of a whole close.
    ASSERT_TRUE(RunUntil([&] { return window.alphaValue() >= 1 && !window.isAnimating(); }));
    Driver d(window);
    const orvel::ui::Point close = CentreOf(*window.closeButton());
    const double pressed = Now();
    // The second press falls into the running close animation and must neither start it again nor
    // count as another close.
    for (int i = 0; i < 2; ++i) {
        d.pressAt(close);
        d.releaseAt(close);
    }
    EXPECT_EQ(window.animationType(), QNTickerWindowAnimationCloseToTerminate);
    ASSERT_TRUE(RunUntil([&] { return app_.isTerminated(); }));
    // 100 steps of 1.3 ms make 0.13 s, which leaves some room below the limit.
    EXPECT_LT(Now() - pressed, 0.2);  // 100 steps of 1.3 ms
    EXPECT_EQ(ticker_->closes, 1);
    EXPECT_FALSE(ticker_->tickerView()->isSliding());
}

TEST_F(QNTickerTest, ACloseDuringTheFadeOutSwitchesToTheQuickClose) {
    SetTickerConstants({{"TickerSlideLoopCount", Value(orvel::Integer(1))}});
    Start({Item("News")});
    ticker_->openTickerWindow();
    QNTickerWindow& window = *ticker_->tickerWindow();
    ASSERT_TRUE(
        RunUntil([&] { return window.animationType() == QNTickerWindowAnimationFadeoutToTerminate; }));
    // The window must be visibly faded before the close, so that a jump back to full opacity would
    // be noticed.
    ASSERT_TRUE(RunUntil([&] { return window.alphaValue() < 0.7; }));
    // Asking again for the running fade-out changes nothing; the close takes over from here.
    window.fadeoutAndTerminate();
    // The opacity is read after the repeated request and must be the same right after the click:
    // the quick close goes on from the value reached and does not begin again at 1.
    const double alpha = window.alphaValue();
    const double pressed = Now();
    Driver d(window);
    d.pressAt(CentreOf(*window.closeButton()));
    d.releaseAt(CentreOf(*window.closeButton()));
    EXPECT_EQ(window.animationType(), QNTickerWindowAnimationCloseToTerminate);
    EXPECT_EQ(window.alphaValue(), alpha);
    ASSERT_TRUE(RunUntil([&] { return app_.isTerminated(); }));
    // The limit is half of that for a close from full opacity, because part of the way is already
    // done.
    EXPECT_LT(Now() - pressed, 0.1);
    EXPECT_EQ(ticker_->closes, 1);
}

TEST_F(QNTickerTest, WithNothingUnreadTheApplicationEndsAtOnceUnlessTheFeedWindowIsOpen) {
    // Neither item can be shown: one is read, and the other is firmware without priority 1.
    Start({Item("Read", "1"), Item("Firmware", "3", "Firmware")});
    MarkRead("Read");
    // Both calls find the same empty list, so the flag alone decides: with the feed window open
    // the application has to stay. In the second case it ends within the call, without the clock
    // moving on.
    feedWindowOpen_ = true;
    ticker_->openTickerWindow();
    EXPECT_FALSE(app_.isTerminated());
    feedWindowOpen_ = false;
    ticker_->openTickerWindow();
    EXPECT_TRUE(app_.isTerminated());
    EXPECT_FALSE(ticker_->tickerWindow()->isVisible());
}

TEST_F(QNTickerTest, TheFeedWindowOpeningClosesTheTickerAndAReopenFadesInAgain) {
    Start({Item("News")});
    ticker_->awakeFromNib();
    ticker_->openTickerWindow();
    QNTickerWindow& window = *ticker_->tickerWindow();
    ASSERT_TRUE(RunUntil([&] { return window.alphaValue() >= 1 && !window.isAnimating(); }));
    // This signal has the same type but no connection to the ticker, so emitting it must leave the
    // window open.
    orvel::Signal<> otherWindowWillOpen;
    otherWindowWillOpen.emit();
    EXPECT_TRUE(window.isOpen());
    feedWindowWillOpen_.emit();
    EXPECT_FALSE(window.isOpen());
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(ticker_->tickerView()->isSliding());
    EXPECT_FALSE(app_.isTerminated());

    // A ticker closed by the feed window can be used again. It starts over with the first title
    // and from opacity 0, not with the state it was closed in.
    ticker_->openTickerWindow();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.animationType(), QNTickerWindowAnimationFadeIn);
    EXPECT_EQ(window.alphaValue(), 0);
    EXPECT_TRUE(ticker_->tickerView()->isSliding());
    EXPECT_EQ(ticker_->displayIndex(), 0u);
}

// The feed window opened from a fading ticker: the ticker closes and the notifier keeps running
// after the fade would have ended.
TEST_F(QNTickerTest, TheFeedWindowOpenedDuringTheFadeOutKeepsTheNotifierRunning) {
    SetTickerConstants({{"TickerSlideLoopCount", Value(orvel::Integer(1))}});
    Start({Item("News")});
    ticker_->awakeFromNib();
    ticker_->openTickerWindow();
    QNTickerWindow& window = *ticker_->tickerWindow();
    ASSERT_TRUE(
        RunUntil([&] { return window.animationType() == QNTickerWindowAnimationFadeoutToTerminate; }));
    // Below 0.9 the fade is certainly under way, so the signal meets an animation that is set to
    // end the application.
    ASSERT_TRUE(RunUntil([&] { return window.alphaValue() < 0.9; }));
    // Closing must also drop the termination waiting at the end of the fade, or the notifier would
    // quit under the feed window just opened.
    feedWindowWillOpen_.emit();
    EXPECT_FALSE(window.isOpen());
    // Well past the fade's end (its full length is about 3 s on the test clock).
    EXPECT_FALSE(RunUntil([&] { return app_.isTerminated(); }, 6));
}

}  // namespace
}  // namespace qn::test
