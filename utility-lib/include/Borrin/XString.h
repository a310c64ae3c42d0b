// String extensions: localisation with fallback tables, text files, C-library calls, UTF-8 and
// UTF-16 buffers, encodings by name, searching, splitting, editing, values, four-character codes
// and Pascal strings. The receiver is the first argument; lengths and indexes count UTF-16 units.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <orvel/bundle.h>
#include <orvel/value.h>

#include "Borrin/CFBundle.h"
#include "Borrin/CFString.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

// The fallback that tells a key missing from a table from a real translation.
inline constexpr const char* XUnlocalizedValueString = "XUnlocalizedValueString";

namespace XStringLocalization {
std::string localize(const std::string& key);
// The bundle's (null: the main bundle's) text for the key in that table (null: Localizable);
// the fallback, or the key itself when the fallback is missing or empty.
std::string localizeTableValue(const std::string& key, const orvel::Bundle* bundle, const std::string* table,
                               const std::string* value);
// The first table that has the key; else the fallback, or "" without one.
std::string localizeValueTables(const std::string& key, const orvel::Bundle* bundle, const std::string* value,
                                std::span<const std::string> tables);
}  // namespace XStringLocalization

// Search options.
inline constexpr std::uint32_t NSCaseInsensitiveSearch = 1;
inline constexpr std::uint32_t NSLiteralSearch = 2;
inline constexpr std::uint32_t NSBackwardsSearch = 4;
inline constexpr std::uint32_t NSAnchoredSearch = 8;
inline constexpr std::uint32_t kNotFound32 = 0xFFFFFFFFU;

using CharacterPredicate = int (*)(int character);

namespace XStringText {
// Files are held to kMaxTextFile bytes.
inline constexpr std::uintmax_t kMaxTextFile = 64 * 1024 * 1024;
std::optional<std::string> stringWithTextFile(const std::string* path, CFStringEncoding encoding);
// Atomically: through a temporary file renamed over the path; otherwise written in place, never
// through a link at the path.
bool writeAsTextFile(const std::string& string, const std::string* path, CFStringEncoding encoding,
                     bool allowLossyConversion, bool atomically);
// Runs the text as a shell line by design; never pass outside text.
int system(const std::string& string);
int setenvOverwrite(const std::string& name, const char* value, bool overwrite);
int sscanf(const std::string& string, const char* format, ...) __attribute__((format(scanf, 2, 3)));
int vsscanf(const std::string& string, const char* format, va_list arguments)
    __attribute__((format(scanf, 2, 0)));
// The contents of a file URL (its % escapes decoded; no host or localhost), of an http or https
// URL (redirects over those only; at most kMaxTextFile bytes, 30 s to connect, 60 s without a
// byte, 10 minutes in all) or of a plain path; nothing for another scheme or any failure.
std::optional<orvel::Data> URLContents(const std::string& string);
char16_t* allocCharacters(const std::string& string);
char* allocUTF8String(const std::string& string);
std::optional<std::string> stringWithUTF8StringLength(const char* bytes, std::uint64_t count);
// The whole text and its zero when it fits; else as much as fits without cutting a character.
bool getUTF8StringMaxLength(const std::string& string, char* buffer, std::uint64_t size);
bool memmoveUTF8StringMaxLength(const std::string& string, char* buffer, std::uint64_t size);
std::uint64_t UTF8Length(const std::string& string);
std::vector<std::string> availableStringEncodingLocalizedNames();
CFStringEncoding stringEncodingForLocalizedName(const std::string* name);
char* allocTECConvertedText(const std::string& string, CFStringEncoding encoding, std::uint32_t characterSize,
                            std::uint64_t* readBytes, std::uint64_t* writeBytes, OSStatus* error);
}  // namespace XStringText

namespace XStringValueAnalyze {
// The predicate sees every byte of the UTF-8 text.
bool allChracterIs(const std::string& string, CharacterPredicate predicate);
std::string chractersFilteredString(const std::string& string, CharacterPredicate predicate);
void devideAtIndex(const std::string& string, std::uint64_t index, std::string* front, std::string* back);
std::string findAndReplaceAllString(const std::string& string, const std::string* find,
                                    const std::string* replacement);
std::vector<std::string> lines(const std::string& string);
std::string stringBySetLengthWithFillString(const std::string& string, std::uint64_t length,
                                            const std::string* fill);
std::optional<std::string> substringAfterString(const std::string& string, const std::string* text,
                                                std::uint32_t options);
bool contains(const std::string& string, const std::string* text, std::uint32_t options = 0);
std::uint32_t offsetAfterString(const std::string& string, const std::string* text,
                                std::uint32_t options = 0);
}  // namespace XStringValueAnalyze

namespace XStringValueConvert {
std::optional<orvel::Data> dataFromHexadecimalString(const std::string& string);
orvel::Value intNumber(const std::string& string);
OSType osType(const std::string& string);
orvel::Value OSTypeNumber(const std::string& string);
bool isEqualToOSType(const std::string& string, OSType code);
std::optional<std::string> stringWithOSType(OSType code);
std::optional<std::string> stringWithPascalString(const unsigned char* pascal, CFStringEncoding encoding);
// There is no direct Pascal-string storage here: always null.
const unsigned char* pascalStringPtr(const std::string& string, CFStringEncoding encoding);
bool getPascalString(const std::string& string, unsigned char* buffer, std::uint64_t size,
                     CFStringEncoding encoding);
}  // namespace XStringValueConvert

namespace XStringValueEdit {
void empty(std::string& string);
bool filterChracters(std::string& string, CharacterPredicate predicate);
std::uint64_t findAndReplaceAll(std::string& string, const std::string* find, const std::string* replacement);
bool deleteIfStartWith(std::string& string, const std::string* text);
bool deleteIfEndWith(std::string& string, const std::string* text);
std::optional<std::string> deleteToSubstring(std::string& string, const std::string* text);
void setLengthWithFillString(std::string& string, std::uint64_t length, const std::string* fill);
void setUTF8String(std::string& string, const char* text);
}  // namespace XStringValueEdit

}  // namespace borrin

#pragma GCC visibility pop
