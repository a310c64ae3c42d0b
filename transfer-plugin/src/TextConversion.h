// Text conversions at the plug-in's edges: the host's UTF-16 texts become
// UTF-8, the encoding of paths and names on this system.
#pragma once

#include <cstddef>
#include <string>

namespace ovt {

// Converts a zero-terminated UTF-16 text, reading at most maxUnits units and
// keeping at most maxBytes bytes of UTF-8 (never splitting a character).
// A null pointer gives the empty text; what is invalid becomes U+FFFD.
std::string Utf16ToUtf8(const char16_t* text, std::size_t maxBytes, std::size_t maxUnits = 32768);

std::u16string Utf8ToUtf16(const std::string& text);

}  // namespace ovt
