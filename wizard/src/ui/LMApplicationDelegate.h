// The application's delegate: the order in which Lumetra comes up (menu localised, session
// started, wizard window shown, notifier's launch tool run) and goes down.
#pragma once

#include <filesystem>
#include <memory>

#include "Adapter/AppUtilities.h"
#include "LMMainWindowController.h"
#include "orvel/ui/application.h"
#include "orvel/ui/interface_file.h"

namespace lumetra {

class LMApplicationDelegate : public orvel::ui::Object,
                              public orvel::ui::ApplicationDelegate,
                              public orvel::ui::InterfaceOwner {
public:
    // User defaults written at start and dropped at every termination.
    static constexpr const char* kCharacterPaletteDefault = "NSDisabledCharacterPaletteMenuItem";
    static constexpr const char* kFtpEnterZeroDefault = "FTPSettings_Enter_Zero";

    // Hides the character palette item from the first launch on (set before the menu loads).
    // `notifierTool` is the notifier's launch tool, run once the window shows.
    explicit LMApplicationDelegate(std::filesystem::path notifierTool = notifierLaunchToolPath());
    std::string className() const override { return "LMApplicationDelegate"; }

    // Loads "MainMenu" with the delegate as owner and makes it the application's main menu; false
    // (reported on standard error) when the file is missing or broken.
    bool loadMainMenu(orvel::ui::Application& app);

    const std::shared_ptr<LMMainWindowController>& windowController() const { return windowController_; }

    void applicationWillFinishLaunching(orvel::ui::Application& app) override;
    void applicationDidFinishLaunching(orvel::ui::Application& app) override;
    void applicationWillTerminate(orvel::ui::Application& app) override;
    bool applicationShouldTerminateAfterLastWindowClosed(orvel::ui::Application&) override { return true; }

    std::map<std::string, Outlet> outlets() override;
    std::map<std::string, orvel::ui::Action> actions() override;

private:
    std::filesystem::path notifierTool_;
    std::shared_ptr<orvel::ui::Menu> menu_;
    std::shared_ptr<LMMainWindowController> windowController_;
};

}  // namespace lumetra
