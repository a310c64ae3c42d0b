/*
 * Brings the application up and down in a fixed order. The menu comes from an interface file that
 * fills menu_ through the outlets; after launch the session starts before the window controller is
 * created, and at termination the window closes before the session stops. The window controller is
 * published as an observable property, so its changes are announced around each assignment.
 */
#include "LMApplicationDelegate.h"

#include <cstdio>

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "DamagedSettingsAlert.h"
#include "LMAboutWindow.h"
#include "LMTableView.h"
#include "Rc2/OvRc2Additions.h"
#include "orvel/ui/menu.h"
#include "orvel/user_defaults.h"

namespace lumetra {

using orvel::ui::Application;

LMApplicationDelegate::LMApplicationDelegate(std::filesystem::path notifierTool)
    : notifierTool_(std::move(notifierTool)) {
    LMTableView::registerInterfaceClass();
    defineProperty("windowController",
                   [this] { return orvel::ui::PropertyValue(std::shared_ptr<Object>(windowController_)); });
    if (auto* defaults = Application::shared().userDefaults())
        defaults->set(kCharacterPaletteDefault, orvel::Value(true));
}

bool LMApplicationDelegate::loadMainMenu(Application& app) {
    const auto& bundle = app.mainBundle();
    if (!bundle) {
        std::fprintf(stderr, "Lumetra: no application bundle holds the interface file MainMenu\n");
        return false;
    }
    if (const auto loaded = orvel::ui::loadInterfaceNamed(*bundle, "MainMenu", this); !loaded) {
        std::fprintf(stderr, "Lumetra: %s\n", loaded.error.c_str());
        return false;
    }
    app.setMainMenu(menu_);
    // Loading can succeed without filling the "mainMenu" outlet; that case also returns false.
    return menu_ != nullptr;
}

std::map<std::string, LMApplicationDelegate::Outlet> LMApplicationDelegate::outlets() {
    return {{"mainMenu", orvel::ui::outletInto(menu_)}};
}

std::map<std::string, orvel::ui::Action> LMApplicationDelegate::actions() {
    return {{"showAbout:", [](Object&) { showAbout(); }},
            {"showHelp:", [](Object&) { Application::shared().showHelp(); }},
            {"terminate:", [](Object&) { Application::shared().terminate(); }}};
}

void LMApplicationDelegate::applicationWillFinishLaunching(Application& app) {
    if (app.mainMenu()) rc2KeyToValueWithOperation(*app.mainMenu(), 1);
}

void LMApplicationDelegate::applicationDidFinishLaunching(Application&) {
    startSession();
    // The adapter is set before the change is announced as done, so observers find a controller
    // that is ready to use.
    willChangeValueForKey("windowController");
    windowController_ = std::make_shared<LMMainWindowController>();
    windowController_->setAdapter(&AdapterController::instance());
    didChangeValueForKey("windowController");
    windowController_->showWindow();
    // The defaults kept a settings file they could not read aside: the person learns where it went.
    if (auto* defaults = Application::shared().userDefaults())
        tellOfDamagedSettings(defaults->damagedFiles());
    launchNotifierLauncher(notifierTool_);
}

void LMApplicationDelegate::applicationWillTerminate(Application& app) {
    if (auto* defaults = app.userDefaults()) {
        // The typed-zero mark of the FTP page lasts for one run only; synchronising comes after
        // the removal so that it is included.
        defaults->remove(kFtpEnterZeroDefault);
        defaults->synchronize();
    }
    if (windowController_) {
        willChangeValueForKey("windowController");
        // Moving the pointer out leaves the property null for observers, while the local one keeps
        // the controller alive until close() has returned.
        const auto closing = std::move(windowController_);
        didChangeValueForKey("windowController");
        closing->close();
    }
    stopSession();
}

}  // namespace lumetra
