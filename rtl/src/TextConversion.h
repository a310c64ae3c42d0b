// All-or-nothing conversions between the system encoding and UTF-8 (between UTF-8 and UTF-16:
// orvel/text.h).
#pragma once

#include <optional>
#include <string>

namespace ovv {

// Each is all or nothing: bytes that are not valid in the source encoding, or a character the
// target cannot hold, give no result (no substitution, no transliteration, no partial text).
// UTF-8 is taken as strictly as orvel::text takes it: no sequences of five or six bytes, no
// overlong forms, no surrogates.
// `encoding` is the system encoding's iconv name (the library's: kSystemEncoding).
std::optional<std::string> SystemToUtf8(const char* text, const char* encoding);
std::optional<std::string> Utf8ToSystem(const char* text, const char* encoding);

}  // namespace ovv
