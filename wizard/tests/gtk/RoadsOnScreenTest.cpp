// The pages of the pairing and easy-setup roads on the screen through the GTK backend, under the
// tests' private Xvfb, each judged for blank, misplaced and overlapping controls and kept as a
// screenshot in build/screens.
#include <gtest/gtest.h>

#include "../RoadHarness.h"
#include "Adapter/VendorCommands.h"
#include "PairingEnterPasswordViewController.h"
#include "gtk_test_support.h"
#include "orvel/ui/gtk/backend.h"
#include "orvel/ui/text_field.h"

using namespace lumetra;
using namespace lumetra::test;
namespace support = orvel::ui::gtk::support;

namespace {

// Shows the window's mirror as it is now, keeps a screenshot and judges it.
void judge(orvel::ui::gtk::WindowMirror& mirror, orvel::ui::Window& window, const std::string& name) {
    mirror.refresh();
    support::waitUntilShown(mirror);
    const orvel::ui::Image shot = mirror.snapshot();
    ASSERT_TRUE(shot.savePng(support::screensDir() / name));
    const auto background = support::rgb(shot.pixel(1, 1));
    EXPECT_EQ(support::blankControls(*window.contentView(), shot, background), std::vector<std::string>{})
        << name;
    EXPECT_EQ(support::misplacedWidgets(mirror, *window.contentView()), std::vector<std::string>{}) << name;
    EXPECT_EQ(support::overlappingWidgets(mirror, *window.contentView()), std::vector<std::string>{}) << name;
}

// Each road runs in a window mirrored on the screen; a page waiting for the adapter is held there
// by holding the request it waits for.
template <typename Road>
class RoadOnScreen : public Road {
public:
    void start() {
        orvel::ui::gtk::joinRunLoop();
        // State changes are drawn at once, not faded in, so a screenshot shows the state it was taken in.
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
        this->launch();
        mirror.emplace(window());
        mirror->show();
    }
    orvel::ui::Window& window() { return *this->delegate->windowController()->window(); }
    void shoot(int page) {
        ASSERT_TRUE(this->waitForPage(page)) << "on page " << this->currentPage();
        this->driver->settle();
        judge(*mirror, window(), "lumetra-page" + std::to_string(page) + ".png");
    }
    // Shows the page that waits for `op`, then lets the answer through.
    void shootWhileHeld(int page, uint16_t op) {
        ASSERT_TRUE(this->driver->waitUntil([&] { return this->adapter().waitUntilHeld(op, 1); },
                                            std::chrono::seconds(20)));
        shoot(page);
        this->release(op);
    }
    std::optional<orvel::ui::gtk::WindowMirror> mirror;
};

using PairingOnScreen = RoadOnScreen<PairingRoad>;
using EasySetupOnScreen = RoadOnScreen<EasySetupRoad>;

TEST_F(PairingOnScreen, EveryPageOfThePairingRoad) {
    passwords->passwords[kSimulatedAdapterGuid] = "old";
    hold(kOpGetResponderCfg);
    start();
    shootWhileHeld(2000, kOpGetResponderCfg);
    ASSERT_TRUE(waitForPage(2010));
    driver->type(PairingEnterPasswordViewController::kPasswordFieldTag, "wrong");
    driver->click("Next");
    auto& entry = dynamic_cast<PairingEnterPasswordViewController&>(page());
    ASSERT_TRUE(driver->waitUntil([&] { return entry.errorOccurred(); }));
    shoot(2010);  // the error shown, the password as bullets
    hold(kOpGetProfile);
    driver->deleteBackward(PairingEnterPasswordViewController::kPasswordFieldTag, 5);
    driver->type(PairingEnterPasswordViewController::kPasswordFieldTag, "secret");
    driver->click("Next");
    shootWhileHeld(2050, kOpGetProfile);
    shoot(2100);
}

TEST_F(EasySetupOnScreen, EveryPageOfTheEasySetupRoad) {
    passwords->passwords[kSimulatedAdapterGuid] = "old";
    hold(kOpGetResponderCfg);
    start();
    shootWhileHeld(2200, kOpGetResponderCfg);
    shoot(2210);
    hold(kOpGetProfile);
    driver->type(PairingEnterPasswordViewController::kPasswordFieldTag, "secret");
    driver->click("Next");
    shootWhileHeld(2250, kOpGetProfile);
    shoot(2300);
    hold(kOpStoreProfile);
    driver->choose(1002, "Wi-Fi 2");
    driver->click("Next");
    shootWhileHeld(2400, kOpStoreProfile);
    shoot(2500);
}

TEST_F(EasySetupOnScreen, TheErrorPage) {
    useFake({}, {});
    start();
    shoot(2310);
}

}  // namespace
