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
// The system encoding, then every encoding of the table.
std::vector<CFStringEncoding> EncodingOrder();

}  // namespace borrin
