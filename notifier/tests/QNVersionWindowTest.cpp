/*
 * Opens the version window on a screen of fixed size and checks its text lines, its picture, its
 * place and the ways it goes away. The fixture's base supplies the resources, and the window takes
 * the bundle's info dictionary, from which a line can draw its text. Tests show it through
 * makeKeyAndOrderFrontOver, with a sender to centre on or with null and a screen. Hiding leaves
 * the window usable, so one object is opened several times within a test.
 */
#include "../src/ui/QNVersionWindow.h"
#include "QuillonFixture.h"
#include "orvel/run_loop.h"
#include "orvel/ui/application.h"
#include "orvel/ui/testing.h"

namespace qn::test {
namespace {

using orvel::Value;
using orvel::ui::Rect;

class QNVersionWindowTest : public QuillonFixture {
protected:
    QNVersionWindowTest() {
        // The second rectangle, the usable area, ends at 776, 24 below the screen's top, and the
        // placement test relies on that.
        app_.setScreens({{{0, 0, 1280, 800}, {0, 0, 1280, 776}}});
        window_ = std::make_shared<QNVersionWindow>(*resources_, resources_->bundle().info());
    }
    orvel::RunLoop loop_;
    orvel::ui::Application app_{loop_};
    std::shared_ptr<QNVersionWindow> window_;
};

TEST_F(QNVersionWindowTest, ALineNamingTheShortVersionKeyShowsTheBundlesVersion) {
    window_->makeKeyAndOrderFrontOver(nullptr, app_.mainScreen());
    EXPECT_EQ(window_->contentRect().size.width, 360);
    EXPECT_EQ(window_->contentRect().size.height, 220) << "the picture's size";
    EXPECT_EQ(window_->description(0).stringValue(), "Orvel Quillon 2");
    EXPECT_EQ(window_->description(1).stringValue(), "2.0.0");
    EXPECT_EQ(window_->description(1).frame().width(), 360);
    EXPECT_EQ(window_->description(1).frame().maxY(), 220 - 110) << "its top 110 below the top";
    EXPECT_EQ(window_->styleMask(), orvel::ui::Borderless);
    EXPECT_EQ(window_->level(), orvel::ui::FloatingLevel);

    struct Case {
        Value::Dictionary line;
        const char* shown;
    };
    // NoSuchKey is not in the bundle's info, so that line falls back to its StringValue. The
    // number 7 is no key name and has no StringValue beside it.
    const Case cases[] = {
        {{{"StringValueKey", Value("NoSuchKey")}, {"StringValue", Value("fallback")}}, "fallback"},
        {{{"StringValueKey", Value("")}, {"StringValue", Value("plain")}}, "plain"},
        {{{"StringValueKey", Value(7)}}, ""},
        {{{
              "StringValue",
              Value("red"),
          },
          {"StringColor", Value("255 0 0 255")}},
         "red"},
    };
    for (const Case& c : cases) {
        // The same view is filled again for every case, so text left from the case before would
        // fail the next one.
        window_->setDescriptionView(window_->description(2), &c.line);
        EXPECT_EQ(window_->description(2).stringValue(), c.shown);
    }
    // Relies on the red line being the last case: 255 becomes 1.0 and 0 stays 0.
    EXPECT_EQ(window_->description(2).textColor(), (orvel::ui::Color{1, 0, 0, 1}));
}

// The window is see-through where its picture is: a desktop without a compositor shows black
// there, so the picture covers the whole window (no rounded, transparent corners).
TEST_F(QNVersionWindowTest, ThePictureCoversTheWholeWindow) {
    window_->makeKeyAndOrderFrontOver(nullptr, app_.mainScreen());
    auto* view = dynamic_cast<QNVersionView*>(window_->contentView().get());
    ASSERT_NE(view, nullptr);
    const orvel::ui::Image* picture = view->image();
    ASSERT_NE(picture, nullptr);
    std::vector<std::string> clear;
    for (int y = 0; y < picture->height(); ++y) {
        for (int x = 0; x < picture->width(); ++x) {
            // The top byte of a pixel is its alpha, 0xff being opaque. At most five places are
            // kept, enough for a failure message to say where the picture is clear.
            if ((picture->pixel(x, y) >> 24) != 0xff && clear.size() < 5)
                clear.push_back(std::to_string(x) + "," + std::to_string(y));
        }
    }
    EXPECT_EQ(clear, std::vector<std::string>{});
}

TEST_F(QNVersionWindowTest, OverAWindowNearTheEdgeItIsMovedBackOnScreen) {
    // Centred on this window, the 360 by 220 box would span x 1120 to 1480 and y 690 to 910, so it
    // has to move both left and down.
    auto feed = std::make_shared<orvel::ui::Window>(Rect{1100, 650, 400, 300});
    feed->makeKeyAndOrderFront();
    window_->makeKeyAndOrderFrontOver(feed.get(), app_.mainScreen());
    const Rect frame = window_->frame();
    EXPECT_EQ(frame.maxX(), 1280);
    EXPECT_EQ(frame.maxY(), 776);
    EXPECT_TRUE(window_->isKeyWindow());
    auto middle = std::make_shared<orvel::ui::Window>(Rect{400, 300, 400, 300});
    middle->makeKeyAndOrderFront();  // another window takes the keyboard: the about box goes
    EXPECT_FALSE(window_->isVisible());
    window_->makeKeyAndOrderFrontOver(middle.get(), app_.mainScreen());
    // Here the box spans x 420 to 780 and y 340 to 560, which fits, so the centring shows
    // unchanged.
    EXPECT_EQ(window_->frame().midX(), middle->frame().midX()) << "centred on its sender";
    EXPECT_EQ(window_->frame().midY(), middle->frame().midY());
}

TEST_F(QNVersionWindowTest, AnyKeyOrClickHidesItAndItOpensAgainAsItWas) {
    // The click pass opens the window that the key pass has hidden, so reopening is tested along
    // the way.
    for (const bool byKey : {true, false}) {
        window_->makeKeyAndOrderFrontOver(nullptr, app_.mainScreen());
        orvel::ui::testing::Driver d(*window_);
        if (byKey) {
            // Makes the picture view the receiver of the key press.
            window_->makeFirstResponder(window_->contentView().get());
            d.pressKey(0, "x");
        } else {
            d.pressAt({180, 10});  // on the picture, below the lines
        }
        EXPECT_FALSE(window_->isVisible()) << byKey;
        EXPECT_FALSE(window_->isClosed()) << "hidden, not closed";
    }
    window_->makeKeyAndOrderFrontOver(nullptr, app_.mainScreen());
    EXPECT_EQ(window_->description(1).stringValue(), "2.0.0");
}

}  // namespace
}  // namespace qn::test
