// The notifier's main menu: About, Preferences, Close Window, Quit and Help, titled in the display language
// and titled again when the user chooses another one.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "QNApplication.h"
#include "orvel/notification_center.h"
#include "orvel/ui/interface_file.h"
#include "orvel/ui/menu.h"

namespace qn {

// What the menu's items do.
struct QNMainMenuActions {
    std::function<void()> showVersion;
    std::function<void()> showPreferences;
    std::function<void()> showHelp;
    // The application's terminate path (the delegate saves settings and cache).
    std::function<void()> terminate;
    // Closes the front window as its close button does (Control+W).
    std::function<void()> closeWindow;
};

class QNMainMenu : public orvel::ui::InterfaceOwner {
public:
    QNMainMenu(QNApplication& application, QNMainMenuActions actions);
    ~QNMainMenu() override;
    QNMainMenu(const QNMainMenu&) = delete;
    QNMainMenu& operator=(const QNMainMenu&) = delete;

    // Loads "MainMenu" from the bundle and titles it; null with `error` set when the file fails.
    std::shared_ptr<orvel::ui::Menu> load(std::string* error);
    // Every title again from its key, in the current display language.
    void localize();

    std::map<std::string, Outlet> outlets() override;
    std::map<std::string, orvel::ui::Action> actions() override;

private:
    QNApplication& application_;
    QNMainMenuActions actions_;
    std::shared_ptr<orvel::ui::Menu> menu_;
    // Each title's key as the file names it, so that a second language can replace the first.
    std::map<const orvel::ui::Object*, std::string> keys_;
    orvel::NotificationCenter::ObserverId languageObserver_ = 0;
};

}  // namespace qn
