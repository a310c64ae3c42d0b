// Binds the uninstall session to Sweeptor's windows (MainWindow.interface): the module list as a
// toolkit table under Borrin's table controller, with check boxes; the Start button; the progress and
// terminate panels (sheets of the main window, or windows of their own in single-module mode); and
// the session's alerts.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <Borrin/TableController.h>
#include <orvel/bundle.h>
#include <orvel/ui/application.h>
#include <orvel/ui/button.h>
#include <orvel/ui/interface_file.h>
#include <orvel/ui/progress_indicator.h>
#include <orvel/ui/table_view.h>
#include <orvel/ui/text_field.h>
#include <orvel/ui/window.h>

#include "UninstallSession.h"
#include "WindowTexts.h"

namespace sweeptor {

struct MainWindowParts {
    std::shared_ptr<orvel::ui::Window> mainWindow;
    std::shared_ptr<orvel::ui::TextField> abstractText;
    std::shared_ptr<orvel::ui::TableView> moduleTable;
    std::shared_ptr<orvel::ui::Button> startButton;
    std::shared_ptr<orvel::ui::Window> progressPanel;
    std::shared_ptr<orvel::ui::TextField> productText;
    std::shared_ptr<orvel::ui::ProgressIndicator> progressIndicator;
    std::shared_ptr<orvel::ui::Button> progressButton;
    std::shared_ptr<orvel::ui::Window> terminatePanel;
    std::shared_ptr<orvel::ui::TextField> terminatingText;
    std::shared_ptr<orvel::ui::ProgressIndicator> terminatingIndicator;
    std::shared_ptr<orvel::ui::Button> terminateCancelButton;
    bool complete() const;
};

class MainWindowController : public orvel::ui::Object,
                             public orvel::ui::InterfaceOwner,
                             public orvel::ui::WindowDelegate {
public:
    // `quit` ends the application with the status.
    MainWindowController(orvel::ui::Application& app, const WindowTexts& texts, SessionRequest request,
                         std::function<void(int status)> quit);
    ~MainWindowController() override;
    std::string className() const override { return "MainWindowController"; }

    // Loads the windows from the bundle; false (logged) when they cannot be loaded.
    bool loadMainWindow(const orvel::Bundle& bundle);
    // Lists the modules and shows the main window (interactive mode), or asks and starts.
    void runSelectSession();
    // A second start's module: refused with an alert once the current event is done.
    void refuseModule(const std::string& path);

    std::map<std::string, Outlet> outlets() override;
    std::map<std::string, orvel::ui::Action> actions() override;
    bool windowShouldClose(orvel::ui::Window&) override;

    UninstallSession& session() { return *session_; }
    const MainWindowParts& parts() const { return parts_; }
    borrin::TableController& table() { return *table_; }

private:
    void makeWindows();
    void showModules();
    void update();
    void showPanel(orvel::ui::Window& panel, bool shown);
    // A modal alert: true for its first (default) button.
    bool ask(const std::string& title, const std::string& message, const std::string& yes,
             const std::string& no) const;

    orvel::ui::Application& app_;
    const WindowTexts& texts_;
    MainWindowParts parts_;
    std::unique_ptr<UninstallSession> session_;
    std::unique_ptr<borrin::TableController> table_;
    borrin::TableControllerDelegate tableDelegate_;
};

}  // namespace sweeptor
