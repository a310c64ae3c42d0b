// Menus, menu items, cells and window titles.
#include "LZMPlugins.h"
#include "Rc2/OvPluginHost.h"
#include "orvel/ui/cell.h"
#include "orvel/ui/menu.h"
#include "orvel/ui/window.h"

using orvel::ui::Object;

namespace rc2 {

// Translates the titles of menus, menu items, text cells and windows in place: each title is read,
// passed through `localized` and written back. The host asks `isTarget`, whose cast also accepts
// derived classes, and then calls `executeWithObject` with the same object. The menu plug-in walks
// nested menus by its own recursion, while the item and cell plug-ins hand an inner menu back to
// the host, so that the plug-in loaded for menus does that work.
bool OvRc2LZMMenuPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::Menu*>(&object) != nullptr;
}

std::int32_t OvRc2LZMMenuPlugin::executeWithObject(Object& object, OvPluginHost&,
                                                   OvContextInfo* contextInfo) {
    // Tables and bundles are looked up once here and passed down the recursion. Submenus do not go
    // through the host on this path.
    return localizeMenu(object, tablesWithContextInfo(contextInfo), bundlesWithContextInfo(contextInfo));
}

std::int32_t OvRc2LZMMenuPlugin::localizeMenu(Object& object, const Rc2TableList& tables,
                                              const Rc2BundleList& bundles) {
    auto* menu = dynamic_cast<orvel::ui::Menu*>(&object);
    // An object that is no menu counts as done, not as an error.
    if (menu == nullptr) return kRc2Success;
    // A copy: the items stay alive even if a title change rebuilds the menu.
    const auto items = menu->items();
    for (const auto& item : items) {
        if (item->submenu()) localizeMenu(*item->submenu(), tables, bundles);
        // An early return keeps what was already translated: if the second of three items lacks
        // the accessors, the first stays changed, while the third and the menu's own title are not
        // reached.
        if (!item->respondsToTitleAccessors()) return kRc2NoTitleAccessors;
        item->setTitle(localized(item->title(), tables, bundles));
    }
    if (!menu->respondsToTitleAccessors()) return kRc2NoTitleAccessors;
    menu->setTitle(localized(menu->title(), tables, bundles));
    return kRc2Success;
}

bool OvRc2LZMMenuItemPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::MenuItem*>(&object) != nullptr;
}

std::int32_t OvRc2LZMMenuItemPlugin::executeWithObject(Object& object, OvPluginHost& sender,
                                                       OvContextInfo* contextInfo) {
    // The reference cast throws std::bad_cast on another kind of object, so `isTarget` must have
    // accepted it first.
    auto& item = dynamic_cast<orvel::ui::MenuItem&>(object);
    if (const auto submenu = item.submenu()) {
        const std::int32_t result = sender.handleWithObject(*submenu, contextInfo);
        // On failure the item's own title stays untranslated and the submenu's code goes to the
        // caller.
        if (Rc2Failed(result)) return result;
    }
    item.setTitle(localized(item.title(), contextInfo));
    return kRc2Success;
}

bool OvRc2LZMCellPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::Cell*>(&object) != nullptr;
}

std::int32_t OvRc2LZMCellPlugin::executeWithObject(Object& object, OvPluginHost& sender,
                                                   OvContextInfo* contextInfo) {
    auto& cell = dynamic_cast<orvel::ui::Cell&>(object);
    // Cells of another type report success with both menu and title untouched.
    if (cell.type() != orvel::ui::CellType::Text) return kRc2Success;
    if (const auto menu = cell.menu()) {
        const std::int32_t result = sender.handleWithObject(*menu, contextInfo);
        if (Rc2Failed(result)) return result;
    }
    // An image-only cell shows no title, so its title is no text of the interface.
    if (cell.imagePosition() != 1) cell.setTitle(localized(cell.title(), contextInfo));
    return kRc2Success;
}

bool OvRc2LZMWindowPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::Window*>(&object) != nullptr;
}

std::int32_t OvRc2LZMWindowPlugin::executeWithObject(Object& object, OvPluginHost&,
                                                     OvContextInfo* contextInfo) {
    auto& window = dynamic_cast<orvel::ui::Window&>(object);
    window.setTitle(localized(window.title(), contextInfo));
    return kRc2Success;
}

}  // namespace rc2
