// The ticker window on an X server (the test's own Xvfb) through the toolkit's GTK backend.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gtk_test_support.h"
#include "orvel/bundle.h"
#include "orvel/ui/application.h"
#include "orvel/ui/gtk/presenter.h"
#include "orvel/ui/interface_file.h"
#include "ui/QNInterfaceClasses.h"
#include "ui/QNTickerWindow.h"

namespace qn::test {
namespace {

using orvel::ui::Rect;
namespace support = orvel::ui::gtk::support;

struct PartsOwner : orvel::ui::InterfaceOwner {
    std::map<std::string, Outlet> outlets() override {
        std::map<std::string, Outlet> all;
        for (const char* name :
             {"tickerWindow", "logoImageView", "titleImageView", "closeButton", "tickerView"})
            all[name] = [](const std::shared_ptr<orvel::ui::Object>&) {};
        return all;
    }
};

class TickerOnScreen : public ::testing::Test {
protected:
    TickerOnScreen() : app(orvel::RunLoop::main()), resources(*orvel::Bundle::open(QUILLON_TEST_BUNDLE)) {
        orvel::ui::gtk::joinRunLoop();
        app.setScreens(orvel::ui::gtk::gdkScreens());
    }
    ~TickerOnScreen() override { orvel::RunLoop::main().setOutsidePollSource(nullptr); }

    orvel::ui::Application app;
    QNBundleResources resources;
};

TEST_F(TickerOnScreen, AnUndecoratedWindowAboveOthersAtTheTopRightShowingItsSkin) {
    QNRegisterInterfaceClasses(resources);
    PartsOwner owner;
    auto loaded = orvel::ui::loadInterfaceNamed(resources.bundle(), "Ticker", &owner);
    ASSERT_TRUE(loaded) << loaded.error;
    auto window = loaded.interface->object<QNTickerWindow>("tickerWindow");
    window->setParts(
        loaded.interface->object<QNImageView>("logo"), loaded.interface->object<QNImageView>("title"),
        loaded.interface->object<QNCloseButton>("close"), loaded.interface->object<QNTickerView>("ticker"));
    window->awakeFromNib();
    QNTickerView& ticker = *window->tickerView();
    ticker.setTextFieldString("New driver 2.0 for the OV-100 <b>%s</b>");
    ticker.textField().setFrameOrigin({40, ticker.textField().frame().y()});
    ticker.setTextFieldStyle();

    orvel::ui::gtk::Presenter presenter(app);
    const Rect visible = app.mainScreen().visibleFrame;
    window->setFrameOrigin({visible.maxX() - 320, visible.maxY() - 64});
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(app.runUntil([&] { return !window->isAnimating(); }, std::chrono::seconds(5)));
    EXPECT_EQ(window->alphaValue(), 1);
    orvel::ui::gtk::WindowMirror* mirror = presenter.mirrorFor(*window);
    ASSERT_NE(mirror, nullptr);
    support::waitUntilShown(*mirror);
    // The title is part of the strip's picture, clipped to it, not a widget of its own.
    EXPECT_EQ(mirror->widgetFor(ticker.textField()), nullptr);

    const std::string place = support::xOutput("xwininfo", mirror->gtkWindow());
    EXPECT_EQ(support::xwininfoValue(place, "Absolute upper-left X:"), static_cast<int>(visible.maxX()) - 320)
        << place;
    const Rect screen = app.mainScreen().frame;
    EXPECT_EQ(support::xwininfoValue(place, "Absolute upper-left Y:"),
              static_cast<int>(screen.maxY() - visible.maxY()))
        << place;
    EXPECT_EQ(support::xwininfoValue(place, "Width:"), 320) << place;
    EXPECT_EQ(support::xwininfoValue(place, "Height:"), 64) << place;
    const std::string properties = support::xOutput("xprop", mirror->gtkWindow());
    EXPECT_NE(properties.find("_NET_WM_STATE_ABOVE"), std::string::npos) << properties;
    EXPECT_NE(properties.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0"), std::string::npos)
        << properties;

    const orvel::ui::Image shot = mirror->snapshot();
    shot.savePng(support::screensDir() / "notifier-ticker.png");
    // The skin where the rules put it: the background's rounded corner is see-through, its middle
    // the panel's blue, the strip white at its left end, the close button its grey disc; the same
    // pixels as the headless rendering of the model.
    EXPECT_EQ(shot.pixel(0, 0) >> 24, 0u);
    EXPECT_EQ(support::rgb(shot.pixel(160, 60)) & 0xff, support::rgb(window->render().pixel(160, 60)) & 0xff);
    const std::uint32_t strip = shot.pixel(60, 64 - 10 - 12);
    EXPECT_GT(strip & 0xff, 0xe0u);
    const std::uint32_t close = shot.pixel(303, 13);  // on the disc, off its cross
    EXPECT_EQ(support::rgb(close), 0x7886a0u);
    const orvel::ui::ImageDifference difference = orvel::ui::compareImages(shot, window->render(), 8);
    EXPECT_TRUE(difference.sameSize);
    EXPECT_LT(difference.pixelsOverTolerance, 64);
}

}  // namespace
}  // namespace qn::test
