// Check states, localised titles and progress ratios of the toolkit's controls.
#include <orvel/text.h>

#include "Borrin/FrameworkExtensions.h"
#include "Borrin/XString.h"
#include "Borrin/XStringPath.h"
#include "FileIcons.h"

namespace borrin {

namespace {

// The text a control shows now is the lookup key, so localising has to happen while the control
// still holds its key. A second call would look up the already translated text.
std::string Localized(const std::string& key, const XLocalization& localization) {
    return XStringLocalization::localizeTableValue(key, localization.bundle, localization.table,
                                                   localization.value);
}

// Works for any type with title() and setTitle(), which lets windows, menus, items, buttons and
// boxes share one path.
template <class Titled>
void LocalizeTitleOf(Titled& object, const XLocalization& localization) {
    object.setTitle(Localized(object.title(), localization));
}

}  // namespace

namespace XButton {
// Any state other than 0 counts as checked, so a state of -1 reads as checked too, while
// setChecked writes only 1 or 0.
bool checked(const orvel::ui::Button& button) { return button.state() != 0; }
void setChecked(orvel::ui::Button& button, bool on) { button.setState(on ? 1 : 0); }
}  // namespace XButton

namespace XCell {
bool checked(const orvel::ui::Cell& cell) { return cell.state() != 0; }
void setChecked(orvel::ui::Cell& cell, bool on) { cell.setState(on ? 1 : 0); }
}  // namespace XCell

namespace XMenuItem {
bool checked(const orvel::ui::MenuItem& item) { return item.state() != 0; }
void setChecked(orvel::ui::MenuItem& item, bool on) { item.setState(on ? 1 : 0); }
// The result is read back from the item after the change. An item in state -1 counts as checked,
// so toggling takes it to 0 and returns false.
bool toggleChecked(orvel::ui::MenuItem& item) {
    setChecked(item, !checked(item));
    return checked(item);
}
void setShortcut(orvel::ui::MenuItem& item, std::uint32_t mask, const std::string* key) {
    // Without a key neither part of the shortcut is touched, so the old key and mask stay
    // together.
    if (!key) return;
    item.setKeyEquivalent(*key);
    item.setKeyEquivalentModifierMask(mask);
}
void setShortcut(orvel::ui::MenuItem& item, std::uint32_t mask, char16_t character) {
    // One UTF-16 unit cannot hold a character outside the basic plane. If the unit does not
    // convert, the key becomes empty, and the mask is still set.
    const std::string key = orvel::text::utf16ToUtf8(std::u16string_view(&character, 1)).value_or("");
    setShortcut(item, mask, &key);
}
}  // namespace XMenuItem

namespace XControl {
void localizeStringValue(orvel::ui::Control& control, const XLocalization& localization) {
    // For controls whose visible text is their string value rather than a title; that value is the
    // key.
    control.setStringValue(Localized(control.stringValue(), localization));
}
}  // namespace XControl

namespace XObjectControlLocalize {
void localizeTitle(orvel::ui::Window& window, const XLocalization& localization) {
    LocalizeTitleOf(window, localization);
}
void localizeTitle(orvel::ui::Menu& menu, const XLocalization& localization) {
    // A menu that reports no title accessors is left alone, so neither its title is read nor a
    // lookup made.
    if (menu.respondsToTitleAccessors()) LocalizeTitleOf(menu, localization);
}
void localizeTitle(orvel::ui::MenuItem& item, const XLocalization& localization) {
    if (item.respondsToTitleAccessors()) LocalizeTitleOf(item, localization);
}
void localizeTitle(orvel::ui::Button& button, const XLocalization& localization) {
    LocalizeTitleOf(button, localization);
}
void localizeTitle(orvel::ui::Box& box, const XLocalization& localization) {
    LocalizeTitleOf(box, localization);
}
}  // namespace XObjectControlLocalize

namespace XImageView {
void setIconImageForFile(orvel::ui::ImageView& view, const std::string* path) {
    // The tilde is expanded first, so a path such as ~/notes.txt is looked up in the home
    // directory. A null path keeps the current image.
    if (path) view.setImage(IconForFile(XStringPath::expandingTilde(*path)));
}
void setIconImageForFiles(orvel::ui::ImageView& view, const std::vector<std::string>* paths) {
    // The strings become paths exactly as given, with no tilde expansion, and the whole list
    // yields one image.
    if (paths) view.setImage(IconForFiles(std::vector<std::filesystem::path>(paths->begin(), paths->end())));
}
void setIconImageForFileType(orvel::ui::ImageView& view, const std::string* type) {
    if (type) view.setImage(IconForFileType(*type));
}
}  // namespace XImageView

namespace XProgressIndicator {
double valueWidth(const orvel::ui::ProgressIndicator& indicator) {
    // The span of the scale, not the current value: a range from 20 to 120 gives 100.
    return indicator.maxValue() - indicator.minValue();
}
double valueRate(const orvel::ui::ProgressIndicator& indicator) {
    return indicator.doubleValue() / valueWidth(indicator);
}
}  // namespace XProgressIndicator

}  // namespace borrin
