// Conversions between encodings through iconv, bounded by an output limit.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Borrin/CFString.h"

namespace borrin {

struct Conversion {
    std::string bytes;
    std::size_t bytesRead = 0;
    OSStatus status = noErr;  // the converter's result; bytes hold what was converted before it
};

// Converts `input` from one iconv encoding to another, writing at most `limit` bytes. With a loss
// byte, a character the target cannot carry becomes that byte; without, the conversion stops there.
Conversion ConvertText(std::string_view input, const char* from, const char* to, std::size_t limit,
                       std::optional<char> lossByte = std::nullopt);
// The whole text in the encoding, nothing when it cannot carry all of it.
std::optional<std::string> EncodeText(std::string_view utf8, CFStringEncoding encoding);
// Bytes in the encoding read as UTF-8 text; nothing when they are not valid there.
std::optional<std::string> DecodeText(std::string_view bytes, CFStringEncoding encoding);
// The bytes a NUL-terminated text of that many UTF-16 units takes at most in the encoding, its
// zero included: the encoding's largest character per unit (3 in UTF-8, 4 in UTF-32 and
// GB 18030), and for ISO-2022-JP the escapes that switch sets.
std::size_t CStringCapacity(std::size_t units, CFStringEncoding encoding);
// The system encoding, then every encoding of the table.
std::vector<CFStringEncoding> EncodingOrder();

}  // namespace borrin
