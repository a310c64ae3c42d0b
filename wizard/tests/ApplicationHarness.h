// The application in-process, as it starts from its bundle: the delegate with its main menu, the
// session over the simulated adapter, a temporary paths root, test pages under later identifiers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "Adapter/ProgramEntry.h"
#include "LMApplicationDelegate.h"
#include "RecordingPage.h"
#include "SimulatedAdapter/SimulatedDevices.h"
#include "TempFolder.h"
#include "orvel/paths.h"
#include "orvel/ui/application.h"
#include "orvel/ui/testing.h"

namespace lumetra::test {

// The session controller is the process's: one simulated desk and one application folder serve
// every case of the process.
struct ProcessSession {
    ProcessSession() {
        AdapterController::Environment environment;
        environment.browser = desk.browser.get();
        environment.applicationFolder = applicationFolder.path();
        AdapterController::setInstanceEnvironment(environment);
    }
    orvel::test::TempFolder applicationFolder{"lumetra-app-folder"};
    sim::SimulatedDesk desk;
};

inline ProcessSession& processSession() {
    static ProcessSession session;
    return session;
}

// Test pages stand in for the pages later work adds.
inline constexpr int kStandInPages[] = {150, 2000, 2200};

class ApplicationHarness : public ::testing::Test {
public:
    ApplicationHarness() : session(processSession()) {
        orvel::paths::setRoot(root.path());
        setSupportedProductIds({sim::kSimulatedProductId});
        setFrameworks(true, true);
        session.desk.adapter->setWizardMode(3);
        app.setMainBundle(mainBundle());
        recorder() = {};
        for (const int id : kStandInPages) registerRecordingPage(id);
    }
    ~ApplicationHarness() override {
        if (!app.isTerminated()) app.terminate();
        for (const int id : kStandInPages) LMMainWindowController::unregisterPageViewClass(id);
        setSupportedProductIds({});
        orvel::paths::setRoot({});
    }

    void setFrameworks(bool ptpsock, bool nimbrel) {
        const auto& folder = session.applicationFolder;
        for (const auto& [name, present] :
             {std::pair{"Ptpsock.framework", ptpsock}, {"OvNimbrelLM7.framework", nimbrel}}) {
            if (present)
                std::filesystem::create_directories(folder / name);
            else
                std::filesystem::remove_all(folder / name);
        }
    }

    // Starts the application as its entry does and waits until page 50 moved on.
    void launch(std::filesystem::path notifierTool = notifierLaunchToolPath()) {
        delegate = std::make_shared<LMApplicationDelegate>(std::move(notifierTool));
        app.setDelegate(delegate);
        ASSERT_TRUE(delegate->loadMainMenu(app));
        app.finishLaunching();
        ASSERT_NE(delegate->windowController(), nullptr);
        driver.emplace(*delegate->windowController()->window());
    }
    bool waitForPage(int id) {
        return driver->waitUntil([&] { return currentPage() == id; }, std::chrono::seconds(20));
    }
    int currentPage() const {
        const auto& page = delegate->windowController()->currentViewController();
        return page ? page->identifier() : 0;
    }
    LMPageViewController& page() const { return *delegate->windowController()->currentViewController(); }

    ProcessSession& session;
    orvel::test::TempFolder root{"lumetra-app"};
    orvel::ui::Application app;
    std::shared_ptr<LMApplicationDelegate> delegate;
    std::optional<orvel::ui::testing::Driver> driver;
};

}  // namespace lumetra::test
