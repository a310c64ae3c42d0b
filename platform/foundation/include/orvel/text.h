// Strict conversions between UTF-8, UTF-16 and UTF-32. Invalid input (bad or
// overlong UTF-8, unpaired surrogates, code points past U+10FFFF) is an error,
// never replaced or dropped: the result is empty and *error (when given) says
// what was wrong and at which code unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel::text {

std::optional<std::u16string> utf8ToUtf16(std::string_view in, std::string* error = nullptr);
std::optional<std::string> utf16ToUtf8(std::u16string_view in, std::string* error = nullptr);
std::optional<std::u32string> utf8ToUtf32(std::string_view in, std::string* error = nullptr);
std::optional<std::string> utf32ToUtf8(std::u32string_view in, std::string* error = nullptr);
std::optional<std::u32string> utf16ToUtf32(std::u16string_view in, std::string* error = nullptr);
std::optional<std::u16string> utf32ToUtf16(std::u32string_view in, std::string* error = nullptr);

bool isValidUtf8(std::string_view in);

// Lossy forms, for texts from outside that are kept whatever they hold (names
// and paths a camera sends): each invalid sequence or unpaired surrogate
// becomes U+FFFD. The UTF-8 result keeps at most max_bytes bytes and never
// ends inside a character.
std::string utf16ToUtf8Lossy(std::u16string_view in, std::size_t max_bytes = SIZE_MAX);
std::u16string utf8ToUtf16Lossy(std::string_view in);
// The same for UTF-32 (a wchar_t string on Linux); a value that is no code point (a surrogate,
// past U+10FFFF) becomes U+FFFD as well.
std::u32string utf8ToUtf32Lossy(std::string_view in);
std::string utf32ToUtf8Lossy(std::u32string_view in);
std::u16string utf32ToUtf16Lossy(std::u32string_view in);

// UTF-8 text as XML element content: '&', '<', '>' as entities and CR as a character reference (a
// raw one reads back as LF). Empty, with *error saying why, for text XML cannot carry: invalid
// UTF-8, control characters other than tab, LF and CR, U+FFFE and U+FFFF.
std::optional<std::string> escapedXmlText(std::string_view in, std::string* error = nullptr);
// The same for a value inside double quotes: '"' as "&quot;" besides.
std::optional<std::string> escapedXmlAttribute(std::string_view in, std::string* error = nullptr);
// The reverse for text such a writer wrote: the five named entities and "&#13;"; anything else,
// a lone '&' of a file written without escaping among it, stays as it is.
std::string unescapedXmlText(std::string_view in);

// Measuring and cutting UTF-8 by its lead bytes: each byte that is no continuation byte
// (10xxxxxx) starts a character. Not validating; invalid text is counted and cut the same way.
std::size_t characterCount(std::string_view utf8);
// Where the character with that index starts (the text's size past the last one).
std::size_t characterOffset(std::string_view utf8, std::size_t characters);
// The longest start of the text of at most max_bytes bytes that ends on a character boundary.
std::string_view cutAtCharacter(std::string_view utf8, std::size_t max_bytes);

enum class ByteOrder { Little, Big };

// Code units from raw bytes in the given order; an odd byte count is an error.
std::optional<std::u16string> utf16UnitsFromBytes(std::span<const std::uint8_t> bytes, ByteOrder order,
                                                  std::string* error = nullptr);
// Code units to raw bytes in the given order.
std::string utf16UnitsToBytes(std::u16string_view units, ByteOrder order);

// The leading decimal number of `text` as the C library's atoi reads it (blanks, a sign, digits;
// 0 when there are none), but held to the range of an int where atoi would overflow.
int leadingDecimal(std::string_view text);

}  // namespace orvel::text

#pragma GCC visibility pop
