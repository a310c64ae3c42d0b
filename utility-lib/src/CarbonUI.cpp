/*
 * Runs alerts, loads windows and menu bars by name from interface files, and finds views by
 * number. DialogRunGenericAlert passes the system version to RunGenericAlert, which builds the
 * alert, runs it and translates the pressed button back into an item number. Windows and menus
 * both come through NamedInFile, and a dynamic cast then turns an object of another kind into
 * null.
 */
#include "Borrin/CarbonUI.h"

#include <atomic>
#include <vector>

#include <orvel/system_version.h>
#include <orvel/ui/alert.h>
#include <orvel/ui/application.h>
#include <orvel/ui/interface_file.h>
#include <orvel/ui/menu.h>

#include "GestaltAnswer.h"

namespace borrin {

namespace {

// Below this version RunGenericAlert builds no alert and returns 0.
constexpr std::int64_t kFirstAlertVersion = 0x1000;

orvel::ui::AlertStyle StyleOf(std::int16_t alertType) {
    switch (alertType) {
        case kAlertStopAlert:
            return orvel::ui::AlertStyle::Critical;
        case kAlertCautionAlert:
            return orvel::ui::AlertStyle::Warning;
        default:
            return orvel::ui::AlertStyle::Informational;
    }
}

// The application's own bundle comes first; CFBundleGetMainBundle is asked only when there is
// none.
const orvel::Bundle* MainBundle() {
    const auto& app = orvel::ui::Application::shared().mainBundle();
    return app ? &*app : CFBundleGetMainBundle();
}

std::shared_ptr<orvel::ui::Object> NamedInFile(const std::string* nibName, const std::string* objectName,
                                               const orvel::Bundle* bundle) {
    if (!nibName || !objectName || !bundle) return nullptr;
    const auto loaded = orvel::ui::loadInterfaceNamed(*bundle, *nibName, nullptr);
    if (!loaded) return nullptr;
    return loaded.interface->object<orvel::ui::Object>(*objectName);
}

}  // namespace

std::int64_t GestaltSystemVersion() {
    // Built on the first call and kept for the later ones.
    static KeptSystemVersion version([] { return static_cast<std::int32_t>(orvel::kClassicSystemVersion); });
    return version.get();
}

// The unnamed parameters have no effect on the alert; they are accepted and dropped.
std::int16_t DialogRunGenericAlert(std::int16_t alertType, orvel::ui::Window* parent, bool,
                                   const std::string* message, const std::string* explanation,
                                   bool helpButton, const std::string* defaultText,
                                   const std::string* cancelText, const std::string* otherText,
                                   std::int16_t defaultButton, std::int16_t cancelButton, std::int16_t,
                                   std::uint32_t, ModalFilterUPP, EventTargetRef, AlertCallback made,
                                   AlertCallback shown, void* userData) {
    return RunGenericAlert(GestaltSystemVersion(), alertType, parent, message, explanation, helpButton,
                           defaultText, cancelText, otherText, defaultButton, cancelButton, made, shown,
                           userData);
}

// Returns the item number of the pressed button, 1 once a sheet has been started, or 0 when no
// alert ran or the response matches no button. The version is a parameter, so the choice below
// depends on the caller and not on the running system.
std::int16_t RunGenericAlert(std::int64_t systemVersion, std::int16_t alertType, orvel::ui::Window* parent,
                             const std::string* message, const std::string* explanation, bool helpButton,
                             const std::string* defaultText, const std::string* cancelText,
                             const std::string* otherText, std::int16_t defaultButton,
                             std::int16_t cancelButton, AlertCallback made, AlertCallback shown,
                             void* userData) {
    if (systemVersion < kFirstAlertVersion) {
        // Both callbacks still run here, so they have to accept a null window.
        if (made) made(nullptr, userData);
        if (shown) shown(nullptr, userData);
        return 0;
    }
    // Relies on the alert type constants lying in one unbroken range from stop to plain. A type
    // outside it returns before either callback is called.
    if (alertType < kAlertStopAlert || alertType > kAlertPlainAlert) return 0;

    orvel::ui::Alert alert;
    alert.setAlertStyle(StyleOf(alertType));
    if (message) alert.setMessageText(*message);
    if (explanation) alert.setInformativeText(*explanation);
    // The items in the order the buttons are added (the toolkit answers by that order).
    std::vector<std::int16_t> items;
    const auto add = [&](const std::string& title, std::int16_t item) {
        // The key is cleared on each button so that only the loop below hands out Return and
        // Escape.
        alert.addButtonWithTitle(title).setKeyEquivalent("");
        items.push_back(item);
    };
    add(defaultText ? *defaultText : "OK", kAlertStdAlertOKButton);
    if (cancelText) add(*cancelText, kAlertStdAlertCancelButton);
    if (otherText) add(*otherText, kAlertStdAlertOtherButton);
    if (helpButton) add("Help", kAlertStdAlertHelpButton);
    // A defaultButton of 0 means the OK button.
    const std::int16_t returnItem = defaultButton ? defaultButton : kAlertStdAlertOKButton;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == returnItem) alert.buttons()[i]->setKeyEquivalent("\r");
        // Set after Return, so a button that is both default and cancel ends up with Escape.
        if (items[i] == cancelButton) alert.buttons()[i]->setKeyEquivalent("\x1b");
    }

    const std::shared_ptr<orvel::ui::Window> dialog = alert.window();
    if (made) made(dialog.get(), userData);
    if (parent) {
        // The empty handler drops the sheet's response, so the 1 returned below says nothing about
        // which button was pressed.
        alert.beginSheetModal(*parent, [](int) {});
        if (shown) shown(dialog.get(), userData);
        return 1;
    }
    // Turns the response into an index into items. With OK, Cancel and Help but no other button,
    // the third button gives index 2, which is the Help item.
    const int response = alert.runModal() - orvel::ui::AlertFirstButtonReturn;
    if (response < 0 || static_cast<std::size_t>(response) >= items.size()) return 0;
    // On this path runModal has already returned when the callback is called.
    if (shown) shown(dialog.get(), userData);
    return items[static_cast<std::size_t>(response)];
}

std::int32_t WindowDumpControlHierarchy(const orvel::ui::Window*) { return 0; }

EventTypeSpec EventTypeSpecMake(std::uint32_t eventClass, std::uint32_t eventKind) {
    return {eventClass, eventKind};
}

// Only the number in the id takes part in the search; the signature is ignored.
orvel::ui::View* HIViewFindFromView(orvel::ui::View* view, HIViewID id) {
    return view ? view->viewWithTag(id.id) : nullptr;
}

orvel::ui::View* HIViewFindFromWindow(const orvel::ui::Window* window, HIViewID id) {
    return window ? HIViewFindFromView(window->contentView().get(), id) : nullptr;
}

// Returns null when the view found is not a control. Controls that share a number are not told
// apart by signature, since HIViewFindFromView does not look at it.
orvel::ui::Control* ControlForControlID(const orvel::ui::Window* window, OSType signature, std::int32_t id) {
    return dynamic_cast<orvel::ui::Control*>(HIViewFindFromWindow(window, {signature, id}));
}

bool MenuBarSetFromNibName(const std::string* nibName, const std::string* menuBarName) {
    auto menu = std::dynamic_pointer_cast<orvel::ui::Menu>(NamedInFile(nibName, menuBarName, MainBundle()));
    // A failed load returns here, before the current main menu is replaced.
    if (!menu) return false;
    orvel::ui::Application::shared().setMainMenu(std::move(menu));
    return true;
}

std::shared_ptr<orvel::ui::Window> WindowCreateFromNibName(const std::string* nibName,
                                                           const std::string* windowName) {
    return WindowCreateFromNibNameInBundle(nibName, windowName, nullptr);
}

// A null bundle stands for MainBundle(), which is how WindowCreateFromNibName uses it.
std::shared_ptr<orvel::ui::Window> WindowCreateFromNibNameInBundle(const std::string* nibName,
                                                                   const std::string* windowName,
                                                                   const orvel::Bundle* bundle) {
    return std::dynamic_pointer_cast<orvel::ui::Window>(
        NamedInFile(nibName, windowName, bundle ? bundle : MainBundle()));
}

// For this null scrap, both copy functions below return no value.
ScrapRef ScrapGetCurrentScrap() { return nullptr; }

std::optional<orvel::Data> ScrapCopyDataOfFlavor(ScrapRef scrap, OSType) {
    if (!scrap) return std::nullopt;
    return orvel::Data{};
}

std::optional<std::string> ScrapCopyString(ScrapRef scrap) {
    if (!scrap) return std::nullopt;
    return std::string{};
}

}  // namespace borrin
