/*
 * Hands both conversions to the base's lossy text routines, after measuring a UTF-16 text itself
 * so that one without a terminator ends at maxUnits.
 */
#include "TextConversion.h"

#include <orvel/text.h>

namespace ovt {

std::string Utf16ToUtf8(const char16_t* text, std::size_t maxBytes, std::size_t maxUnits) {
    if (text == nullptr) return {};
    std::size_t length = 0;
    while (length < maxUnits && text[length] != 0) ++length;
    return orvel::text::utf16ToUtf8Lossy({text, length}, maxBytes);
}

std::u16string Utf8ToUtf16(const std::string& text) { return orvel::text::utf8ToUtf16Lossy(text); }

}  // namespace ovt
