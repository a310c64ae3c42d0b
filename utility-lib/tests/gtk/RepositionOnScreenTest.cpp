// A window placed on its parent by the window-positioning method, on the screen through the GTK
// backend: the X server (xwininfo) has its middle where the parent's is.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <orvel/ui/application.h>
#include <orvel/ui/gtk/presenter.h>

#include "Borrin/ViewGeometry.h"
#include "gtk_test_support.h"

namespace borrin {
namespace {

namespace support = orvel::ui::gtk::support;

// The middle of a window in whole screen pixels, as worked out from the X server's own report
// rather than from the toolkit's frames.
struct Middle {
    int x;
    int y;
};

struct Corner {
    int x;
    int y;
};

// Both values come from a single xwininfo report, so x and y describe the same moment even while
// the window is moving.
Corner CornerOnScreen(GtkWidget* window) {
    const std::string report = support::xOutput("xwininfo", window);
    return {support::xwininfoValue(report, "Absolute upper-left X:"),
            support::xwininfoValue(report, "Absolute upper-left Y:")};
}

// Corner plus half the size, in integer division: a window at x 100 and 500 wide has its middle at
// 350. An odd size loses half a pixel, which the one-pixel tolerance of the comparison absorbs.
Middle MiddleOnScreen(GtkWidget* window) {
    const std::string report = support::xOutput("xwininfo", window);
    return {support::xwininfoValue(report, "Absolute upper-left X:") +
                support::xwininfoValue(report, "Width:") / 2,
            support::xwininfoValue(report, "Absolute upper-left Y:") +
                support::xwininfoValue(report, "Height:") / 2};
}

TEST(RepositionOnScreen, AWindowCentredOnItsParentSharesItsMiddle) {
    orvel::ui::Application app(orvel::RunLoop::main());
    orvel::ui::gtk::joinRunLoop();
    {
        orvel::ui::gtk::Presenter presenter(app);
        auto parent = std::make_shared<orvel::ui::Window>(NSRect{100, 150, 500, 400});
        // By the requested frames the middles start 250 apart across (350 for the parent, 100
        // here), so the check below cannot pass unless the window moves.
        auto child = std::make_shared<orvel::ui::Window>(NSRect{0, 0, 200, 120});
        child->setBackgroundColor({0.3, 0.5, 0.8, 1});  // so that the screenshot shows it on the parent
        parent->makeKeyAndOrderFront();
        child->makeKeyAndOrderFront();
        GtkWidget* parentShown = presenter.mirrorFor(*parent)->gtkWindow();
        GtkWidget* childShown = presenter.mirrorFor(*child)->gtkWindow();
        // Both windows have to be on the server before anything is measured, since the positions
        // are asked of xwininfo and not of the window objects.
        support::waitUntilShown(*presenter.mirrorFor(*parent));
        support::waitUntilShown(*presenter.mirrorFor(*child));

        ASSERT_TRUE(XWindowCarbon::reposition(child.get(), kWindowCenterOnParentWindow, parent.get()));
        // Read once, after the call: the parent is the fixed reference and only the child is
        // polled.
        const Middle wanted = MiddleOnScreen(parentShown);
        Middle seen{};
        // The move reaches the server some time after reposition returns, so the app keeps running
        // until the middles agree or ten seconds pass.
        const bool moved = app.runUntil(
            [&] {
                seen = MiddleOnScreen(childShown);
                return std::abs(seen.x - wanted.x) <= 1 && std::abs(seen.y - wanted.y) <= 1;
            },
            std::chrono::seconds(10));
        // The lambda stores each reading in seen, so a failure prints the last position the server
        // reported.
        EXPECT_TRUE(moved) << "parent's middle " << wanted.x << ", " << wanted.y << "; the window's "
                           << seen.x << ", " << seen.y;
        EXPECT_TRUE(
            support::screenArea(parentShown).savePng(support::screensDir() / "borrin-reposition.png"));
    }
    // The main run loop outlives this test and is shared with the next one, so its outside poll
    // source is cleared once the presenter is gone.
    orvel::RunLoop::main().setOutsidePollSource(nullptr);
}

// Cascaded on the parent's screen, the window steps a title bar's height right of and below the
// frontmost other window there, the parent.
TEST(RepositionOnScreen, AWindowCascadedOnTheParentsScreenStepsFromTheParent) {
    orvel::ui::Application app(orvel::RunLoop::main());
    orvel::ui::gtk::joinRunLoop();
    {
        orvel::ui::gtk::Presenter presenter(app);
        auto parent = std::make_shared<orvel::ui::Window>(NSRect{100, 150, 500, 400});
        // Starts 300 to the right of the parent's requested x, so that the expected step from the
        // parent's corner is not already there.
        auto child = std::make_shared<orvel::ui::Window>(NSRect{400, 0, 200, 120});
        child->setBackgroundColor({0.8, 0.5, 0.3, 1});
        parent->makeKeyAndOrderFront();
        child->makeKeyAndOrderFront();
        GtkWidget* parentShown = presenter.mirrorFor(*parent)->gtkWindow();
        GtkWidget* childShown = presenter.mirrorFor(*child)->gtkWindow();
        support::waitUntilShown(*presenter.mirrorFor(*parent));
        support::waitUntilShown(*presenter.mirrorFor(*child));

        ASSERT_TRUE(XWindowCarbon::reposition(child.get(), kWindowCascadeOnParentWindowScreen, parent.get()));
        const Corner parentCorner = CornerOnScreen(parentShown);
        // The cast drops any fraction of the height; the one-pixel tolerance below covers it.
        const int step = static_cast<int>(orvel::ui::Window::kTitleBarHeight);
        Corner seen{};
        const bool moved = app.runUntil(
            [&] {
                seen = CornerOnScreen(childShown);
                // Offsets are signed, so a window up or left of the parent fails. With a step of
                // 28, say, and the parent's corner at x 100, the accepted x runs from 127 to 129.
                return std::abs(seen.x - parentCorner.x - step) <= 1 &&
                       std::abs(seen.y - parentCorner.y - step) <= 1;
            },
            std::chrono::seconds(10));
        EXPECT_TRUE(moved) << "parent's corner " << parentCorner.x << ", " << parentCorner.y
                           << "; the window's " << seen.x << ", " << seen.y;
        EXPECT_TRUE(support::screenArea(parentShown)
                        .savePng(support::screensDir() / "borrin-reposition-cascade.png"));
    }
    orvel::RunLoop::main().setOutsidePollSource(nullptr);
}

}  // namespace
}  // namespace borrin
