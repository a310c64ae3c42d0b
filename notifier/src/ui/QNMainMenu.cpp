/*
 * Builds the main menu from its interface file and keeps its titles in the display language.
 * Loading fills menu_ through the outlet, records each title as a localization key under its
 * object's address, and only then replaces the titles with translated text. A language change runs
 * localize again from the recorded keys. Choosing an item runs the matching callback given to the
 * constructor.
 */
#include "QNMainMenu.h"

#include "QNPreferenceKeys.h"

namespace qn {

QNMainMenu::QNMainMenu(QNApplication& application, QNMainMenuActions actions)
    : application_(application), actions_(std::move(actions)) {
    // The notification may come before load has run; localize then finds no menu and returns.
    languageObserver_ = QNAppPreferenceLanguageDidChangeNotification.observe(
        orvel::NotificationCenter::defaultCenter(), nullptr, [this] { localize(); }, this);
}

// The observer's callback holds a bare pointer to this object, so it has to go before the object
// does.
QNMainMenu::~QNMainMenu() { orvel::NotificationCenter::defaultCenter().removeObserver(languageObserver_); }

std::shared_ptr<orvel::ui::Menu> QNMainMenu::load(std::string* error) {
    const auto loaded = orvel::ui::loadInterfaceNamed(application_.resources().bundle(), "MainMenu", this);
    if (!loaded) {
        if (error) *error = loaded.error;
        menu_ = nullptr;
        return nullptr;
    }
    // Must run before localize, which overwrites the titles that serve as keys. The lambda
    // receives itself as an argument so that it can descend into submenus.
    const auto remember = [this](const orvel::ui::Menu& menu, const auto& self) -> void {
        keys_[&menu] = menu.title();
        for (const auto& item : menu.items()) {
            if (item->isSeparator()) continue;
            keys_[item.get()] = item->title();
            if (item->submenu()) self(*item->submenu(), self);
        }
    };
    remember(*menu_, remember);
    localize();
    return menu_;
}

void QNMainMenu::localize() {
    if (!menu_) return;
    const auto text = [this](const orvel::ui::Object& titled) {
        const auto key = keys_.find(&titled);
        // An object without a recorded key gets an empty title.
        return key == keys_.end() ? std::string() : application_.localizedStringForKey(&key->second);
    };
    const auto walk = [&](orvel::ui::Menu& menu, const auto& self) -> void {
        menu.setTitle(text(menu));
        for (const auto& item : menu.items()) {
            if (item->isSeparator()) continue;
            item->setTitle(text(*item));
            if (item->submenu()) self(*item->submenu(), self);
        }
    };
    walk(*menu_, walk);
}

std::map<std::string, QNMainMenu::Outlet> QNMainMenu::outlets() {
    return {{"mainMenu", orvel::ui::outletInto(menu_)}};
}

std::map<std::string, orvel::ui::Action> QNMainMenu::actions() {
    // The handlers refer to the members of actions_ and don't copy them, so they are valid only
    // while this object lives. An empty callback makes its item do nothing.
    const auto call = [](const std::function<void()>& action) {
        return [&action](orvel::ui::Object&) {
            if (action) action();
        };
    };
    return {{"showVersion:", call(actions_.showVersion)},
            {"showPreferences:", call(actions_.showPreferences)},
            {"showHelp:", call(actions_.showHelp)},
            {"terminate:", call(actions_.terminate)},
            {"performClose:", call(actions_.closeWindow)}};
}

}  // namespace qn
