// The older user-interface helpers on the view toolkit: the system version, the generic alert or
// sheet, windows and menu bars from a bundle's interface files, views and controls by their tag,
// a text field's data, text and selection, and a clipboard that is always empty.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <orvel/bundle.h>
#include <orvel/ui/control.h>
#include <orvel/ui/window.h>
#include <orvel/value.h>

#include "Borrin/CFBundle.h"
#include "Borrin/CFString.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

// The system version every program here is told, 0x1099 (so every "10.4 and later" road is
// taken); read once and kept.
std::int64_t GestaltSystemVersion();

// Alert kinds, buttons (the items an alert answers) and the defaults of the parameters.
inline constexpr std::int16_t kAlertStopAlert = 0;
inline constexpr std::int16_t kAlertNoteAlert = 1;
inline constexpr std::int16_t kAlertCautionAlert = 2;
inline constexpr std::int16_t kAlertPlainAlert = 3;
inline constexpr std::int16_t kAlertStdAlertOKButton = 1;
inline constexpr std::int16_t kAlertStdAlertCancelButton = 2;
inline constexpr std::int16_t kAlertStdAlertOtherButton = 3;
inline constexpr std::int16_t kAlertStdAlertHelpButton = 4;

// Told of the alert's window after it was made, and again after it was shown or answered (no
// window when no alert was made).
using AlertCallback = void (*)(orvel::ui::Window* dialog, void* userData);
// A modal filter and an event target have no counterpart on the toolkit: they are taken and ignored.
using ModalFilterUPP = const void*;
using EventTargetRef = const void*;

// A sheet on the parent (answers 1 once it is shown) or, without a parent, a modal alert (answers
// the item pressed). The default button says "OK" unless given; cancel and other buttons show
// when given, a help button when asked; defaultButton and cancelButton (when not 0) name the items
// that Return and Escape press. Position and flags are the toolkit's own; movable is every window.
// 0, and no alert, for an unknown kind or a system version below 0x1000 (both callbacks are then
// told with no window).
std::int16_t DialogRunGenericAlert(std::int16_t alertType, orvel::ui::Window* parent, bool movable,
                                   const std::string* message, const std::string* explanation,
                                   bool helpButton, const std::string* defaultText,
                                   const std::string* cancelText, const std::string* otherText,
                                   std::int16_t defaultButton, std::int16_t cancelButton,
                                   std::int16_t position, std::uint32_t flags, ModalFilterUPP filter,
                                   EventTargetRef eventTarget, AlertCallback made, AlertCallback shown,
                                   void* userData);

std::int32_t WindowDumpControlHierarchy(const orvel::ui::Window* window);

struct EventTypeSpec {
    std::uint32_t eventClass;
    std::uint32_t eventKind;
    bool operator==(const EventTypeSpec&) const = default;
};
EventTypeSpec EventTypeSpecMake(std::uint32_t eventClass, std::uint32_t eventKind);

// A view's identifier is its tag; views carry no signature, so the signature is not compared.
struct HIViewID {
    OSType signature;
    std::int32_t id;
};
// The view itself or the first below it (depth first) with the tag; null when none.
orvel::ui::View* HIViewFindFromView(orvel::ui::View* view, HIViewID id);
orvel::ui::View* HIViewFindFromWindow(const orvel::ui::Window* window, HIViewID id);
// The control with the id in the window; null when none (or the view there is no control).
orvel::ui::Control* ControlForControlID(const orvel::ui::Window* window, OSType signature, std::int32_t id);

// Interface files ("<name>.interface") of the main bundle (the application's, else the program's)
// or a given one: the top-level window or menu whose id is the name. Null or false for a missing
// file, a file that does not load, or no such object.
bool MenuBarSetFromNibName(const std::string* nibName, const std::string* menuBarName);
std::shared_ptr<orvel::ui::Window> WindowCreateFromNibName(const std::string* nibName,
                                                           const std::string* windowName);
std::shared_ptr<orvel::ui::Window> WindowCreateFromNibNameInBundle(const std::string* nibName,
                                                                   const std::string* windowName,
                                                                   const orvel::Bundle* bundle);

// There is no older clipboard here: no scrap is ever handed out.
struct Scrap;
using ScrapRef = Scrap*;
ScrapRef ScrapGetCurrentScrap();
std::optional<orvel::Data> ScrapCopyDataOfFlavor(ScrapRef scrap, OSType flavor);
std::optional<std::string> ScrapCopyString(ScrapRef scrap);

// A text field's data: part 0 (the whole control) or 5 (its text); tag 'text' its text in UTF-8,
// 'sele' its selection as two 16-bit positions (start, end, in UTF-16 units, this machine's order).
inline constexpr std::int16_t kControlEntireControl = 0;
inline constexpr std::int16_t kControlEditTextPart = 5;
inline constexpr OSType kControlEditTextTextTag = 0x74657874;       // 'text'
inline constexpr OSType kControlEditTextCFStringTag = 0x63667374;   // 'cfst'
inline constexpr OSType kControlEditTextSelectionTag = 0x73656c65;  // 'sele'
// Null for no control, another kind of control, or a part or tag it has no data for.
std::optional<orvel::Data> ControlCopyData(const orvel::ui::Control* control, std::int16_t part, OSType tag);
// False, and nothing changes, for text that is not UTF-8 or a selection that is not 4 bytes.
bool ControlSetData(orvel::ui::Control* control, const orvel::Data* data, std::int16_t part, OSType tag);
std::optional<std::string> ControlCopyString(const orvel::ui::Control* control);
bool ControlSetString(orvel::ui::Control* control, const std::string* text);
// In UTF-16 units; 0 for no text.
std::int64_t ControlGetLength(const orvel::ui::Control* control);
// (0, 0) when the control has no selection.
CFRange ControlGetSelectionRange(const orvel::ui::Control* control);
// Positions past the text end at it; a range outside 16-bit positions changes nothing.
void ControlSetSelectionRange(orvel::ui::Control* control, const CFRange* range);

// Told the current frame and the frame the control would fit; the function does the resizing.
using ControlSizeToFitFunction = bool (*)(orvel::ui::Control* control, const orvel::ui::Rect* bounds,
                                          const orvel::ui::Rect* best, void* userData);
// False, and the function is not called, when the fitted frame is all zero.
bool ControlSizeToFit(orvel::ui::Control* control, ControlSizeToFitFunction function, void* userData);

}  // namespace borrin

#pragma GCC visibility pop
