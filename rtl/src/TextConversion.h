// All-or-nothing conversions between a string's encodings.
#pragma once

#include <optional>
#include <string>

namespace ovv {

// Conversions between the forms of a string. Each is all or nothing: bytes that are not
// valid in the source encoding, or a character the target cannot hold, give no result
// (no substitution, no transliteration, no partial text).
std::optional<std::string> SystemToUtf8(const char* text);
std::optional<std::string> Utf8ToSystem(const char* text);
std::optional<std::u16string> Utf8ToUtf16(const char* text, std::size_t length);
std::optional<std::string> Utf16ToUtf8(const char16_t* text, std::size_t length);

inline std::optional<std::u16string> Utf8ToUtf16(const std::string& text) {
    return Utf8ToUtf16(text.data(), text.size());
}

}  // namespace ovv
