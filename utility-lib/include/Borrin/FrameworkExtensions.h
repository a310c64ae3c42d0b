// Extensions of the view toolkit's classes and the platform core the library's programs share:
// defaults as growable copies, check states, localised titles and menu trees, menu items by tag
// path, open and save panels as sheets, one call for every alert, sheets, the responder chain,
// opening and revealing paths, and application look-ups.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <orvel/bundle.h>
#include <orvel/ui/box.h>
#include <orvel/ui/button.h>
#include <orvel/ui/cell.h>
#include <orvel/ui/control.h>
#include <orvel/ui/dragging.h>
#include <orvel/ui/menu.h>
#include <orvel/ui/panels.h>
#include <orvel/ui/progress_indicator.h>
#include <orvel/ui/responder.h>
#include <orvel/ui/scroll_view.h>
#include <orvel/ui/window.h>
#include <orvel/user_defaults.h>
#include <orvel/value.h>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

// The kinds of the generic alert.
enum XAlertKind : std::int32_t { XAlertOrdinary = 0, XAlertInformational = 1, XAlertCritical = 2 };
// The answers of the generic alert and of its sheet callbacks.
enum XAlertReturn : std::int32_t {
    NSAlertDefaultReturn = 1,
    NSAlertAlternateReturn = 0,
    NSAlertOtherReturn = -1,
    NSAlertErrorReturn = -2
};

// A modal delegate with its selector is one callable here: it gets the sheet's window, the
// answer and the context it was started with.
using XSheetFunction = std::function<void(orvel::ui::Window& sheet, int returnCode, void* contextInfo)>;
using XPanelFunction = std::function<void(orvel::ui::Panel& panel, int returnCode, void* contextInfo)>;

// What a title is localised with: the fallback value (null: the key itself), the strings table
// (null: "Localizable") and the bundle (null: the main bundle).
struct XLocalization {
    const std::string* value = nullptr;
    const std::string* table = nullptr;
    const orvel::Bundle* bundle = nullptr;
};

namespace XThread {
// Blocks the calling thread for the interval (seconds); a negative or NaN interval returns at once.
void sleepForTimeInterval(double interval);
}  // namespace XThread

namespace XUserDefaults {
// A copy of the array (dictionary) under the key; empty when the key is null or holds another kind.
orvel::Value::Array mutableArrayForKey(const orvel::UserDefaults& defaults, const std::string* key);
orvel::Value::Dictionary mutableDictionaryForKey(const orvel::UserDefaults& defaults, const std::string* key);
// Removes every key the merged view lists, then saves.
void removeAllObject(orvel::UserDefaults& defaults);
}  // namespace XUserDefaults

namespace XUserDefaultsUIValue {
std::int64_t cellStateForBoolKey(const orvel::UserDefaults& defaults, const std::string* key);
}  // namespace XUserDefaultsUIValue

namespace XNumber {
// One shared true and one shared false number, kept by the retain pool for the process's life.
std::shared_ptr<const orvel::Value> YESNumber();
std::shared_ptr<const orvel::Value> NONumber();
}  // namespace XNumber

// Check states: 0 is unchecked, any other state checked; setting writes 1 or 0.
namespace XButton {
bool checked(const orvel::ui::Button& button);
void setChecked(orvel::ui::Button& button, bool on);
}  // namespace XButton
namespace XCell {
bool checked(const orvel::ui::Cell& cell);
void setChecked(orvel::ui::Cell& cell, bool on);
}  // namespace XCell
namespace XMenuItem {
bool checked(const orvel::ui::MenuItem& item);
void setChecked(orvel::ui::MenuItem& item, bool on);
bool toggleChecked(orvel::ui::MenuItem& item);
// The key equivalent and the modifier keys it is pressed with (orvel::ui::ModifierFlags bits). A
// null string changes nothing; a lone surrogate is no key, and the item keeps none.
void setShortcut(orvel::ui::MenuItem& item, std::uint32_t mask, char16_t character);
void setShortcut(orvel::ui::MenuItem& item, std::uint32_t mask, const std::string* key);
}  // namespace XMenuItem

namespace XControl {
void localizeStringValue(orvel::ui::Control& control, const XLocalization& localization = {});
}  // namespace XControl

namespace XObjectControlLocalize {
void localizeTitle(orvel::ui::Window& window, const XLocalization& localization = {});
void localizeTitle(orvel::ui::Menu& menu, const XLocalization& localization = {});
void localizeTitle(orvel::ui::MenuItem& item, const XLocalization& localization = {});
void localizeTitle(orvel::ui::Button& button, const XLocalization& localization = {});
void localizeTitle(orvel::ui::Box& box, const XLocalization& localization = {});
}  // namespace XObjectControlLocalize

namespace XProgressIndicator {
double valueWidth(const orvel::ui::ProgressIndicator& indicator);
// The value over the width: infinite or NaN for an indicator of no width, as the division gives.
double valueRate(const orvel::ui::ProgressIndicator& indicator);
}  // namespace XProgressIndicator

namespace XImageView {
// The desktop's icon (GIO's names for the content type, a PNG of the icon themes) becomes the
// image: of the path (tilde expanded), of the group of paths, of a type (extension or MIME type).
// Null does nothing.
void setIconImageForFile(orvel::ui::ImageView& view, const std::string* path);
void setIconImageForFiles(orvel::ui::ImageView& view, const std::vector<std::string>* paths);
void setIconImageForFileType(orvel::ui::ImageView& view, const std::string* type);
}  // namespace XImageView

namespace XMenuItemManagement {
// The item with the first tag here, then each further tag in the submenu of the item before; the
// list ends at its first 0. Null when a tag is not found or the first tag is 0.
orvel::ui::MenuItem* itemWithTags(const orvel::ui::Menu& menu, std::initializer_list<std::int32_t> tags);
orvel::ui::MenuItem* itemWithTagsArguments(const orvel::ui::Menu& menu, std::int32_t firstTag,
                                           std::span<const std::int32_t> arguments);
// The items in order take the titles in order, as far as both reach.
void setItemTitles(orvel::ui::Menu& menu, const std::vector<std::string>& titles);
}  // namespace XMenuItemManagement

namespace XMenuLocalize {
// The menu's title, then breadth first every item that is no separator: its submenu's title and
// its own. Titles without an entry stay.
void localizeItemTitles(orvel::ui::Menu& menu, const XLocalization& localization = {});
}  // namespace XMenuLocalize

namespace XOpenPanel {
// Configures the panel (the shared open panel when null) and starts it as a sheet on the window
// (the application's key window when null); false when there is no window. Multiple selection and
// packages as folders are not offered: the panel answers one item, and packages are folders here.
bool beginSheetWithSetting(std::shared_ptr<orvel::ui::OpenPanel> panel, const std::string* prompt,
                           bool canChooseDirectories, bool canChooseFiles, bool allowsMultipleSelection,
                           bool treatsFilePackagesAsDirectories, bool canCreateDirectories,
                           const std::string* message, orvel::ui::Window* window,
                           const std::string* directory, const std::string* file,
                           const std::vector<std::string>* types, XPanelFunction didEnd, void* contextInfo);
}  // namespace XOpenPanel

namespace XSavePanel {
// As the open panel's; hidden extensions and the name field's label do not exist here.
bool beginSheetWithSetting(std::shared_ptr<orvel::ui::SavePanel> panel, const std::string* requiredFileType,
                           bool canCreateDirectories, bool canSelectHiddenExtension, bool extensionHidden,
                           bool treatsFilePackagesAsDirectories, const std::string* prompt,
                           const std::string* title, const std::string* nameFieldLabel,
                           const std::string* message, orvel::ui::Window* window,
                           const std::string* directory, const std::string* file, XPanelFunction didEnd,
                           void* contextInfo);
}  // namespace XSavePanel

namespace XPanel {
// With a parent: a sheet of the kind on it (didEnd when it ends, didDismiss after it closed, both
// with the answer and the context), 1. Without: a modal alert, answering NSAlertDefaultReturn,
// NSAlertAlternateReturn or NSAlertOtherReturn. An unknown kind shows nothing and gives -2. The
// title is the alert's message line, the message its text shown literally; a null default
// button is "OK", null alternate and other buttons are left out.
std::int32_t runGenericAlert(std::int32_t kind, orvel::ui::Window* parent, XSheetFunction didEnd,
                             XSheetFunction didDismiss, void* contextInfo, const std::string* title,
                             const std::string* message, const std::string* defaultButton,
                             const std::string* alternateButton, const std::string* otherButton);
}  // namespace XPanel

namespace XWindowSheet {
void beginSheetForWindow(const std::shared_ptr<orvel::ui::Window>& sheet, orvel::ui::Window& window,
                         XSheetFunction didEnd, void* contextInfo);
void closeSheet(orvel::ui::Window& sheet);
void closeSheetWithReturnCode(orvel::ui::Window& sheet, std::int32_t returnCode);
}  // namespace XWindowSheet

namespace XResponder {
// The responder goes directly after the receiver (a responder or a view), the former next one
// after it; null, or the receiver's next responder already, changes nothing. The chain does not
// own its responders.
void insertNextResponder(orvel::ui::Responder& receiver, orvel::ui::Responder* responder);
void insertNextResponder(orvel::ui::View& receiver, orvel::ui::Responder* responder);
// The receiver and every following responder, in order (a chain that comes back ends there).
std::vector<orvel::ui::Responder*> nextResponderChain(orvel::ui::Responder& receiver);
}  // namespace XResponder

namespace XText {
// The text file (read as stringWithTextFile reads it) becomes the text; a null path or an
// unreadable file changes nothing.
void setStringFromFile(orvel::ui::TextView& view, const std::string* path, std::uint64_t encoding);
}  // namespace XText

namespace XTextView {
// The page layout panel with the shared print information; on OK the view prints across the
// page's printable width (at the information's scale, not centred vertically): its width is made
// that width and its height grows to hold the wrapped text, then its frame is restored. False
// when the panel is cancelled; true once printing was tried (a failure is logged).
bool runPrintModal(orvel::ui::TextView& view);
}  // namespace XTextView

namespace XDraggingInfoObject {
// What the drag carries of the type; nothing for a null type or one it does not carry (or, for
// the property list, data that is none).
std::optional<orvel::Data> pasteboardDataForType(const orvel::ui::DraggingInfo& info,
                                                 const std::string* type);
std::optional<orvel::Value> pasteboardPropertyListForType(const orvel::ui::DraggingInfo& info,
                                                          const std::string* type);
std::optional<std::string> pasteboardStringForType(const orvel::ui::DraggingInfo& info,
                                                   const std::string* type);
}  // namespace XDraggingInfoObject

namespace XStringAsURL {
// The desktop's opener gets the text when it is a URL (a scheme, then only characters a URL may
// hold, at most 8 KiB); false otherwise.
bool openAsURL(const std::string& string);
}  // namespace XStringAsURL

namespace XStringPath {
// These expand a leading tilde. Opening: the item's default application (GIO), an application
// itself starts.
bool open(const std::string& path);
// The file manager shows the item (its ShowItems call on the session bus), else the desktop's
// opener shows the folder holding it; false for a missing item.
bool show(const std::string& path);
}  // namespace XStringPath

namespace XWorkspaceLaunchServices {
// An application by signature (CFBundleSignature), then by identifier, then by name: bundles
// in the suite's applications folder first, then GIO's applications (desktop identifier without
// ".desktop", or name). The path of the bundle or the desktop file; nothing when none fits.
std::optional<std::string> applicationForName(const std::string* name, const std::string* creator,
                                              const std::string* identifier);
std::optional<std::string> frontProcessPath();
std::optional<std::string> frontProcessIdentifier();
bool launchApplication(const std::string* name, std::uint32_t launchFlags);
}  // namespace XWorkspaceLaunchServices

}  // namespace borrin

#pragma GCC visibility pop
