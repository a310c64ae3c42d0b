// Conversions between the narrow system encoding (UTF-8 here) and wide text, over the base's
// UTF module. Wide text holds one UTF-16 unit per character; a value past U+FFFF (the
// transport hands out whole code points) stands for that one character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Ptpipstorage/FNString.h"

namespace storage {

// Decodes the narrow text into `out` (room for one wide character per byte
// plus the terminator); returns the number of units, 0 when the bytes are not
// valid in the system encoding.
int32_t FNConvertToWide(wchar_t* out, const char* text);

// Encodes the measured wide text into `out` of `size` bytes (terminator
// included); returns the length written, 0 when a character cannot be
// represented or there is no room.
int32_t FNConvertToNarrow(char* out, const wchar_t* text, size_t size);

// The UTF-16 units of `count` wide characters: a code point past U+FFFF becomes its surrogate
// pair, a value past U+10FFFF becomes U+FFFD.
std::u16string FNWideToUTF16Units(const wchar_t* text, size_t count);

// The wide text in the narrow encoding, for log lines and system calls.
inline FNString Narrow(const FNWideString& text) { return FNString(text.Text()); }

}  // namespace storage
