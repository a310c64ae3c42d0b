/*
 * Checks the float window's style, level and hiding flags against constants from a bundle, then
 * takes the ticker window through fade-in, fade-out and close. The fixture loads the window from
 * an interface file, hands it its parts and then wakes it, so layout is tested on the same objects
 * as the fades. Time stands still between calls to Advance, which lets alpha values be compared
 * exactly. A finished fade-out ends the fixture's own application object, and the tests read the
 * outcome from there.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "SkinBundle.h"
#include "orvel/bundle.h"
#include "orvel/clock.h"
#include "orvel/ui/interface_file.h"
#include "ui/QNFloatWindow.h"
#include "ui/QNInterfaceClasses.h"
#include "ui/QNTickerWindow.h"

namespace qn::test {
namespace {

using orvel::Value;
using orvel::ui::Rect;

TEST(QNFloatWindow, BorderlessClearAndAboveFloatingPanelsUnlessTheConstantsSayOtherwise) {
    struct Case {
        const char* name;
        Value::Dictionary constants;
        int level;
        bool hidesOnDeactivate, canHide;
    };
    // The last case puts strings where a number and a boolean belong, and must end like the empty
    // dictionary: one above FloatingLevel, and able to hide.
    const Case cases[] = {
        {"defaults", {}, orvel::ui::FloatingLevel + 1, false, true},
        {"normal level, hides",
         {{"FloatWindowLevel", Value(orvel::Integer(0))},
          {"FloatWindowHidesOnDeactivate", Value(true)},
          {"FloatWindowCanHide", Value(false)}},
         orvel::ui::NormalLevel,
         true,
         false},
        {"wrong kinds ignored",
         {{"FloatWindowLevel", Value("high")}, {"FloatWindowCanHide", Value("no")}},
         orvel::ui::FloatingLevel + 1,
         false,
         true},
    };
    for (const Case& c : cases) {
        SkinBundle bundle;
        bundle.WriteConstants("Window.plist", c.constants);
        // Declared before the window so that it is destroyed after it.
        TestApplication test;
        QNFloatWindow window(&bundle.Resources(), {0, 0, 100, 40}, orvel::ui::Titled | orvel::ui::Closable);
        EXPECT_EQ(window.styleMask() & orvel::ui::Titled, 0u) << c.name;
        // Titled is tried by two routes, the constructor argument and this setter, and must be
        // gone after both.
        window.setStyleMask(orvel::ui::Titled);  // as an interface file may ask
        window.awakeFromNib();
        EXPECT_EQ(window.styleMask() & orvel::ui::Titled, 0u) << c.name;
        EXPECT_EQ(window.level(), c.level) << c.name;
        EXPECT_EQ(window.hidesOnDeactivate(), c.hidesOnDeactivate) << c.name;
        EXPECT_EQ(window.canHide(), c.canHide) << c.name;
        EXPECT_FALSE(window.isOpaque());
        EXPECT_EQ(window.backgroundColor(), orvel::ui::Color::clear());
        EXPECT_TRUE(window.canBecomeKeyWindow());
        EXPECT_TRUE(window.acceptsMouseMovedEvents());
    }
}

// Takes whatever the interface file hands over.
struct PartsOwner : orvel::ui::InterfaceOwner {
    std::map<std::string, Outlet> outlets() override {
        std::map<std::string, Outlet> all;
        // The setters drop what they get, because the fixture fetches the parts from the loaded
        // interface itself.
        for (const char* name :
             {"tickerWindow", "logoImageView", "titleImageView", "closeButton", "tickerView"})
            all[name] = [](const std::shared_ptr<orvel::ui::Object>&) {};
        return all;
    }
};

// The ticker window of the staged bundle's interface file, on a test clock.
class QNTickerWindowTest : public ::testing::Test {
protected:
    QNTickerWindowTest() : resources(*orvel::Bundle::open(QUILLON_TEST_BUNDLE)) {
        QNRegisterInterfaceClasses(resources);
        auto loaded = orvel::ui::loadInterfaceNamed(resources.bundle(), "Ticker", &owner);
        EXPECT_TRUE(loaded) << loaded.error;
        // Leaves `window` null, which is why the tests start with ASSERT_TRUE(window).
        if (!loaded) return;
        window = loaded.interface->object<QNTickerWindow>("tickerWindow");
        // Must come before awakeFromNib, as the outlets of PartsOwner pass nothing on to the
        // window.
        window->setParts(loaded.interface->object<QNImageView>("logo"),
                         loaded.interface->object<QNImageView>("title"),
                         loaded.interface->object<QNCloseButton>("close"),
                         loaded.interface->object<QNTickerView>("ticker"));
        window->awakeFromNib();
    }

    void Advance(double seconds) {
        orvel::advanceAndRun(
            clock, loop, std::chrono::duration_cast<orvel::Duration>(std::chrono::duration<double>(seconds)));
    }

    // The order matters: the loop is built on the clock and the application on the loop, and the
    // window, declared last, goes first.
    orvel::TestClock clock;
    orvel::RunLoop loop{clock};
    orvel::ui::Application app{loop};
    QNBundleResources resources;
    PartsOwner owner;
    std::shared_ptr<QNTickerWindow> window;
};

TEST_F(QNTickerWindowTest, PartsAreSizedAndPlacedFromTheTickerConstants) {
    ASSERT_TRUE(window);
    EXPECT_EQ(window->contentRect().size, (orvel::ui::Size{320, 64}));
    EXPECT_EQ(window->styleMask(), orvel::ui::Borderless);
    // The gaps to the right and top edges are both 6: 320 - 300 - 14 and 64 - 44 - 14.
    EXPECT_EQ(window->closeButton()->frame(), (Rect{300, 44, 14, 14}));
    EXPECT_EQ(window->logoImageView()->frame(), (Rect{10, 12, 40, 40}));
    EXPECT_EQ(window->tickerView()->frame(), (Rect{58, 10, 250, 24}));
    const Rect title = window->titleImageView()->frame();
    // y grows upwards, so this puts the title's top edge 8 below the window's top whatever height
    // it has.
    EXPECT_EQ(title.origin, (orvel::ui::Point{58, 64 - 8 - title.height()}));
    EXPECT_GT(title.width(), 0);
    // Inset by 2 on each side of the 250 by 24 ticker view, which leaves 246 by 20.
    EXPECT_EQ(window->tickerView()->slideView().frame(), (Rect{2, 2, 246, 20}));
    EXPECT_EQ(window->closeButton()->title(), "");
    EXPECT_EQ(window->contentView()->className(), "QNTickerContentView");
}

TEST_F(QNTickerWindowTest, FadesInOnceWhateverIsAskedMeanwhile) {
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isOpen());
    window->fadeoutAndTerminate();  // not open: nothing
    EXPECT_FALSE(window->isAnimating());
    window->makeKeyAndOrderFront();
    EXPECT_TRUE(window->isOpen());
    EXPECT_EQ(window->alphaValue(), 0);
    // 0.039 seconds, part of the way into the fade, so that the next call to the front lands
    // inside it.
    Advance(0.0013 * 30);
    const double alpha = window->alphaValue();
    EXPECT_GT(alpha, 0.2);
    window->makeKeyAndOrderFront();  // ignored during the fade-in
    // The clock has not moved, so a different alpha would mean the fade had been restarted.
    EXPECT_EQ(window->alphaValue(), alpha);
    Advance(0.2);
    EXPECT_EQ(window->alphaValue(), 1);
    EXPECT_FALSE(window->isAnimating());

    // During a fade-out the window comes to the front and the fade-out goes on.
    window->fadeoutAndTerminate();
    Advance(0.0255 * 10);
    const double fading = window->alphaValue();
    EXPECT_LT(fading, 1);
    window->makeKeyAndOrderFront();
    // Coming to the front must not turn the fade-out into a fade-in, or the termination asked for
    // would be lost.
    EXPECT_EQ(window->animationType(), QNTickerWindowAnimationFadeoutToTerminate);
    EXPECT_EQ(window->alphaValue(), fading);
    Advance(3);
    EXPECT_TRUE(app.isTerminated());
    EXPECT_FALSE(window->isOpen());
}

// Closed without its fade (the feed window opens from a fading ticker), the ticker's fade stops:
// its end would otherwise end the notifier under the user.
TEST_F(QNTickerWindowTest, ClosingDuringTheFadeOutStopsIt) {
    ASSERT_TRUE(window);
    window->makeKeyAndOrderFront();
    Advance(0.5);
    window->fadeoutAndTerminate();
    Advance(0.0255 * 10);
    ASSERT_TRUE(window->isAnimating());
    window->close();
    EXPECT_FALSE(window->isAnimating());
    // The test above sees termination within about 3.3 seconds of the fade-out's start, so a fade
    // still running would show here.
    Advance(5);
    EXPECT_FALSE(app.isTerminated());
    // Opened again, it fades in as after any close.
    window->makeKeyAndOrderFront();
    EXPECT_EQ(window->animationType(), QNTickerWindowAnimationFadeIn);
    Advance(0.5);
    EXPECT_EQ(window->alphaValue(), 1);
    EXPECT_FALSE(app.isTerminated());
}

}  // namespace
}  // namespace qn::test
