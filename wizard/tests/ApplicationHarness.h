// The application in-process, as it starts from its bundle: the delegate with its main menu, the
// session over the simulated adapter, a temporary paths root, test pages under later identifiers.
#pragma once

#include <gtest/gtest.h>
#include "TestPlaces.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "Adapter/AdapterController.h"
#include "Adapter/AdapterPasswordStore.h"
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

// Test pages stand in for the pages later work adds, and for the roads a case does not follow.
inline const std::vector<int> kStandInPages = {150, 2000, 2200};

class ApplicationHarness : public ::testing::Test {
public:
    explicit ApplicationHarness(const std::vector<int>& standIns = kStandInPages)
        : session(processSession()), standIns_(standIns) {
        orvel::paths::setRoot(root.path());
        setSupportedProductIds({sim::kSimulatedProductId});
        setFrameworks(true, true);
        session.desk.adapter->setWizardMode(3);
        app.setMainBundle(mainBundle());
        passwordStore::useMemoryStore(passwords);
        recorder() = {};
    }
    ~ApplicationHarness() override {
        if (!app.isTerminated()) app.terminate();
        passwordStore::useMemoryStore(nullptr);
        setSupportedProductIds({});
        orvel::paths::setRoot({});
    }

    // The transport that gives this computer's identifier and a daemon client framework that
    // records each registration in the application folder's "registration.txt".
    void setFrameworks(bool ptpsock, bool nimbrel) {
        const auto& folder = session.applicationFolder.path();
        const std::pair<const char*, std::filesystem::path> frameworks[] = {
            {"Ptpsock.framework", ptpsock ? orvel::test::stageFolder() + "/lib/orvel/Ptpsock.framework" : ""},
            {"OvNimbrelLM7.framework", nimbrel ? RECORDING_FRAMEWORK : ""}};
        for (const auto& [name, target] : frameworks) {
            std::filesystem::remove_all(folder / name);
            if (!target.empty()) std::filesystem::create_directory_symlink(target, folder / name);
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
    std::shared_ptr<passwordStore::MemoryStore> passwords = std::make_shared<passwordStore::MemoryStore>();
    orvel::test::TempFolder root{"lumetra-app"};
    orvel::ui::Application app;
    std::shared_ptr<LMApplicationDelegate> delegate;
    std::optional<orvel::ui::testing::Driver> driver;

private:
    StandInPages standIns_;
};

}  // namespace lumetra::test
