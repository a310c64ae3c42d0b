/*
 * Gives text fields an older style of access, in which text and selection travel as tagged byte
 * blocks and positions are 16-bit counts of UTF-16 units. ControlCopyData and ControlSetData do
 * the work, and the string and selection calls below wrap them. The field itself counts
 * characters, so a selection is converted in both directions against the field's current text.
 * ControlSizeToFit stands apart: it measures any control and leaves the resizing to a callback.
 */
#include <algorithm>
#include <cstring>
#include <limits>

#include <orvel/text.h>
#include <orvel/ui/text_field.h>

#include "Borrin/CarbonUI.h"

namespace borrin {

namespace {

using orvel::ui::TextField;

// Selection positions are stored as 16-bit signed integers, so 32767 is the largest that can be
// passed either way.
constexpr std::int64_t kMaxPosition = std::numeric_limits<std::int16_t>::max();

// Only a text field has data here, and only as a whole or as its text part.
const TextField* FieldOf(const orvel::ui::Control* control, std::int16_t part) {
    // A null control also ends as null here, because dynamic_cast passes null through, so callers
    // need only test the result.
    if (part != kControlEntireControl && part != kControlEditTextPart) return nullptr;
    return dynamic_cast<const TextField*>(control);
}

// The field counts characters (code points); the older callers count UTF-16 units.
std::int64_t UnitsBefore(const std::string& text, std::size_t characters) {
    // The character count is first turned into a byte offset, since the text is UTF-8. In "a😀b", 2
    // characters are 5 bytes, which become 3 UTF-16 units.
    const std::string_view before =
        std::string_view(text).substr(0, orvel::text::characterOffset(text, characters));
    return static_cast<std::int64_t>(orvel::text::utf8ToUtf16Lossy(before).size());
}

// The reverse of UnitsBefore: 3 units of "a😀b" give 2 characters. Units past the end are cut to
// the text's length, but a negative count would turn huge in the cast, so callers must rule it out
// first.
std::size_t CharactersBefore(const std::string& text, std::int64_t units) {
    const std::u16string wide = orvel::text::utf8ToUtf16Lossy(text);
    const std::size_t cut = std::min<std::size_t>(static_cast<std::size_t>(units), wide.size());
    return orvel::ui::characterCount(orvel::text::utf16ToUtf8Lossy(std::u16string_view(wide).substr(0, cut)));
}

}  // namespace

// The selection comes back as two 16-bit integers in native byte order, start and then end, not
// start and length. The text comes back as its plain UTF-8 bytes.
std::optional<orvel::Data> ControlCopyData(const orvel::ui::Control* control, std::int16_t part, OSType tag) {
    const TextField* field = FieldOf(control, part);
    if (!field) return std::nullopt;
    const std::string text = field->stringValue();
    if (tag == kControlEditTextTextTag) return orvel::Data(text.begin(), text.end());
    if (tag != kControlEditTextSelectionTag) return std::nullopt;
    const auto range = field->selectedRange();
    // The cap has to come before the narrowing: a position of 40000 becomes 32767, where a bare
    // cast would wrap it to a negative number.
    const std::int16_t positions[2] = {
        static_cast<std::int16_t>(std::min(UnitsBefore(text, range.location), kMaxPosition)),
        static_cast<std::int16_t>(std::min(UnitsBefore(text, range.end()), kMaxPosition))};
    orvel::Data data(sizeof positions);
    std::memcpy(data.data(), positions, sizeof positions);
    return data;
}

bool ControlSetData(orvel::ui::Control* control, const orvel::Data* data, std::int16_t part, OSType tag) {
    // Casting const away is sound because the control came in as non-const; FieldOf merely serves
    // both directions.
    auto* field = const_cast<TextField*>(FieldOf(control, part));
    if (!field || !data) return false;
    if (tag == kControlEditTextTextTag) {
        std::string text(data->begin(), data->end());
        // The strict conversion serves only as a check and its result is dropped. Bytes that are
        // not valid UTF-8 leave the field as it was.
        if (!orvel::text::utf8ToUtf16(text)) return false;
        field->setStringValue(std::move(text));
        return true;
    }
    std::int16_t positions[2];
    if (tag != kControlEditTextSelectionTag || data->size() != sizeof positions) return false;
    std::memcpy(positions, data->data(), sizeof positions);
    // This keeps both unit counts non-negative for CharactersBefore and the unsigned subtraction
    // below from wrapping.
    if (positions[0] < 0 || positions[1] < positions[0]) return false;
    const std::string text = field->stringValue();
    const std::size_t start = CharactersBefore(text, positions[0]);
    // Both ends are converted and then subtracted, as a length in units is not one in characters:
    // units 1 to 3 of "a😀b" select one character.
    field->setSelectedRange({start, CharactersBefore(text, positions[1]) - start});
    return true;
}

std::optional<std::string> ControlCopyString(const orvel::ui::Control* control) {
    const TextField* field = FieldOf(control, kControlEditTextPart);
    if (!field) return std::nullopt;
    return field->stringValue();
}

bool ControlSetString(orvel::ui::Control* control, const std::string* text) {
    if (!text) return false;
    const orvel::Data bytes(text->begin(), text->end());
    return ControlSetData(control, &bytes, kControlEditTextPart, kControlEditTextTextTag);
}

// Counts UTF-16 units, without the 16-bit cap that selection positions have. A control that is not
// a text field gives 0, as does an empty one.
std::int64_t ControlGetLength(const orvel::ui::Control* control) {
    const auto text = ControlCopyString(control);
    return text ? static_cast<std::int64_t>(orvel::text::utf8ToUtf16Lossy(*text).size()) : 0;
}

// Turns start and end into location and length, so positions 2 and 5 give {2, 3}. A result of {0,
// 0} can mean either no text field or a caret at the start.
CFRange ControlGetSelectionRange(const orvel::ui::Control* control) {
    const auto data = ControlCopyData(control, kControlEditTextPart, kControlEditTextSelectionTag);
    std::int16_t positions[2];
    if (!data || data->size() != sizeof positions) return {0, 0};
    std::memcpy(positions, data->data(), sizeof positions);
    return {positions[0], positions[1] - positions[0]};
}

void ControlSetSelectionRange(orvel::ui::Control* control, const CFRange* range) {
    // Subtracting from the maximum avoids the overflow that adding location and length could
    // cause. Location 32760 with length 10 is refused, since only 7 remain.
    if (!range || range->location < 0 || range->length < 0 || range->location > kMaxPosition ||
        range->length > kMaxPosition - range->location)
        return;
    const std::int16_t positions[2] = {static_cast<std::int16_t>(range->location),
                                       static_cast<std::int16_t>(range->location + range->length)};
    orvel::Data data(sizeof positions);
    std::memcpy(data.data(), positions, sizeof positions);
    ControlSetData(control, &data, kControlEditTextPart, kControlEditTextSelectionTag);
}

bool ControlSizeToFit(orvel::ui::Control* control, ControlSizeToFitFunction function, void* userData) {
    if (!control) return false;
    // The toolkit fits a control in place; the frame it would take is read and the old one put back,
    // so that the function decides.
    const orvel::ui::Rect bounds = control->frame();
    control->sizeToFit();
    const orvel::ui::Rect best = control->frame();
    control->setFrame(bounds);
    // An empty best frame counts as no answer, so the function is not called. Otherwise the result
    // is true even without a function, and the control keeps its old frame unless the function
    // changes it.
    if (best == orvel::ui::Rect{}) return false;
    if (function) function(control, &bounds, &best, userData);
    return true;
}

}  // namespace borrin
