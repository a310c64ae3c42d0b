// The application on the normal road from the hardware choice on: the real pages 150 to 600, the
// simulated adapter answering the responder configuration before authentication (the connection
// check needs the adapter's identifier to find its stored password), stand-ins for the pages
// after them.
#pragma once

#include <functional>
#include <optional>

#include "Adapter/VendorCommands.h"
#include "ApplicationHarness.h"
#include "ConnectCameraCheckViewController.h"
#include "SelectActionViewController.h"
#include "SelectHardwareViewController.h"
#include "orvel/notification_center.h"

namespace lumetra::test {

template <typename Page>
void registerPage() {
    LMMainWindowController::registerPageViewClass(Page::kIdentifier, [] {
        auto page = std::make_shared<Page>();
        page->loadInterface();
        return page;
    });
}

class TaskHarness : public ApplicationHarness {
public:
    // The pages after the ones these suites show.
    static constexpr int kStandIns[] = {700, 800, 520, 550};

    TaskHarness() {
        // The base harness stands in for page 150; this road needs the real one.
        registerPage<SelectHardwareViewController>();
        for (const int id : kStandIns)
            if (!LMMainWindowController::isRegistered(id)) {
                registerRecordingPage(id);
                standIns_.push_back(id);
            }
        adapter().setNeedsAuthentication(
            {kOpChangePassword, kOpSetResponderCfg, kOpGetProfile, kOpStoreProfile, kOpDeleteProfile});
        adapter().setPassword(u"");
        adapter().setHardwareType(0x1F);
        adapter().setCapabilityLevel(1);
        adapter().clearLog();
    }
    ~TaskHarness() override {
        for (const int id : standIns_) LMMainWindowController::unregisterPageViewClass(id);
        auto& session = controller();
        session.setEditMode(AdapterController::kEditNone);
        session.setSettingMode(0);
    }

    AdapterController& controller() { return AdapterController::instance(); }
    sim::SimulatedAdapter& adapter() { return *session.desk.adapter; }
    LMMainWindowController& window() { return *delegate->windowController(); }
    template <typename Page>
    Page& shown() {
        return dynamic_cast<Page&>(page());
    }

    // From page 100 to the hardware choice, its check of the camera done.
    void openHardwareChoice() {
        launch();
        ASSERT_TRUE(waitForPage(100));
        driver->click("Next");
        ASSERT_EQ(currentPage(), SelectHardwareViewController::kIdentifier);
        ASSERT_TRUE(driver->waitUntil(
            [&] {
                auto& hardware = shown<SelectHardwareViewController>();
                return hardware.hardwareType() != SelectHardwareViewController::kAllHardware ||
                       (hardware.nextPageIdentifier() && !controller().hasCamera());
            },
            std::chrono::seconds(20)));
        driver->settle();
    }
    // The opcodes the adapter was sent, in order.
    std::vector<std::uint16_t> sentOps() const {
        std::vector<std::uint16_t> ops;
        for (const auto& t : session.desk.adapter->log()) ops.push_back(t.opCode);
        return ops;
    }

private:
    std::vector<int> standIns_;
};

}  // namespace lumetra::test
