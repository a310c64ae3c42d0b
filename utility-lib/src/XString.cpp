/*
 * Works on UTF-8 std::string values: looks up localized text, reads and writes text files, and
 * searches, converts and edits strings. Functions that return a changed string copy the input and
 * call the in-place editors of XStringValueEdit on the copy. Substring searches with options go
 * through one helper that works in byte offsets, while the index, length and offset of
 * devideAtIndex, setLengthWithFillString and offsetAfterString count UTF-16 units. The file and
 * URL readers share the limit kMaxTextFile.
 */
#include "Borrin/XString.h"

#include <fcntl.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <orvel/plist.h>
#include <orvel/small_file.h>
#include <orvel/text.h>
#include <orvel/unique_fd.h>
#include <orvel/write_all.h>

#include "Borrin/XStringPath.h"
#include "BundleStrings.h"
#include "TextEncodings.h"
#include "URLFetch.h"
#include "UnexpectedException.h"

namespace borrin {

namespace {

// Folds only A to Z and ignores the locale, so the bytes of a multi-byte UTF-8 character pass
// unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Find keeps at + text.size() within the string, which the plain indexing here relies on.
bool SameAt(const std::string& string, std::size_t at, const std::string& text, bool ignoreCase) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char a = string[at + i], b = text[i];
        if (ignoreCase ? LowerAscii(a) != LowerAscii(b) : a != b) return false;
    }
    return true;
}

// The byte offset of the text in the string with the search options (case folding is ASCII's).
std::optional<std::size_t> Find(const std::string& string, const std::string& text, std::uint32_t options) {
    // An empty text is never found, and the size test keeps the subtraction below from wrapping
    // round.
    if (text.empty() || text.size() > string.size()) return std::nullopt;
    const bool ignoreCase = options & NSCaseInsensitiveSearch;
    const std::size_t last = string.size() - text.size();
    // Anchored means that one position is tried: the start, or the end when searching backwards.
    // In "abcabc" the text "bc" is found at 1 forwards and at 4 backwards; anchored it fails at 0,
    // but anchored and backwards it gives 4.
    if (options & NSAnchoredSearch) {
        const std::size_t at = options & NSBackwardsSearch ? last : 0;
        if (SameAt(string, at, text, ignoreCase)) return at;
        return std::nullopt;
    }
    if (options & NSBackwardsSearch) {
        // Starting one above last and decrementing in the test lets the loop visit offset 0 and
        // still end, although the index is unsigned.
        for (std::size_t at = last + 1; at-- > 0;) {
            if (SameAt(string, at, text, ignoreCase)) return at;
        }
        return std::nullopt;
    }
    for (std::size_t at = 0; at <= last; ++at) {
        if (SameAt(string, at, text, ignoreCase)) return at;
    }
    return std::nullopt;
}

// A character outside the Basic Multilingual Plane takes 4 bytes in UTF-8 but counts as 2 units
// here.
std::uint64_t UnitsIn(std::string_view utf8) { return orvel::text::utf8ToUtf16Lossy(utf8).size(); }

}  // namespace

namespace XStringLocalization {

std::string localize(const std::string& key) { return localizeTableValue(key, nullptr, nullptr, &key); }

std::string localizeTableValue(const std::string& key, const orvel::Bundle* bundle, const std::string* table,
                               const std::string* value) {
    // Without a bundle the main one is used. That can be absent too, and then only the default
    // below remains.
    const orvel::Bundle* chosen = bundle ? bundle : CFBundleGetMainBundle();
    if (chosen) {
        const auto strings =
            StringsTableOf(*chosen, table ? *table : std::string(), orvel::preferredLanguages());
        if (strings) {
            const auto found = strings->find(key);
            if (found != strings->end()) return found->second;
        }
    }
    // An empty default counts as none, so the caller sees the key rather than a blank.
    return value && !value->empty() ? *value : key;
}

std::string localizeValueTables(const std::string& key, const orvel::Bundle* bundle, const std::string* value,
                                std::span<const std::string> tables) {
    // Passed as the default value, so a result equal to it moves the search on to the next table.
    // Tables are tried in order, and the first that gives other text wins.
    const std::string marker = XUnlocalizedValueString;
    for (const std::string& table : tables) {
        std::string text = localizeTableValue(key, bundle, &table, &marker);
        if (text != marker) return text;
    }
    // Here the key is not the last resort: without a default the result is empty.
    return value ? *value : std::string();
}

}  // namespace XStringLocalization

namespace XStringText {

std::optional<std::string> stringWithTextFile(const std::string* path, CFStringEncoding encoding) {
    if (!path || !XStringPath::exists(*path)) return std::nullopt;
    const auto bytes = orvel::readSmallFile(XStringPath::expandingTilde(*path), kMaxTextFile);
    if (!bytes) return std::nullopt;
    return DecodeText(*bytes, encoding);
}

bool writeAsTextFile(const std::string& string, const std::string* path, CFStringEncoding encoding,
                     bool allowLossyConversion, bool atomically) {
    if (!path || path->empty()) return false;
    // The exact conversion comes first. The lossy one is tried only if that fails, the caller
    // allows it and the encoding has an iconv name.
    std::optional<std::string> bytes = EncodeText(string, encoding);
    if (!bytes && allowLossyConversion && CFStringEncodingIconvName(encoding)) {
        Conversion lossy =
            ConvertText(string, "UTF-8", CFStringEncodingIconvName(encoding), string.size() * 4 + 16, '?');
        if (lossy.status == noErr) bytes = std::move(lossy.bytes);
    }
    if (!bytes) return false;
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                             bytes->size());
    // Conversion is finished before the file is touched, so text that cannot be encoded leaves an
    // existing file as it was.
    if (atomically) return orvel::writeFileAtomically(*path, data);
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, and O_TRUNC
    // drops the old content before the first byte is written.
    const orvel::UniqueFd file(
        ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file) return false;
    return orvel::writeAll(file.get(), data.data(), data.size());
}

int system(const std::string& string) { return std::system(string.c_str()); }

int setenvOverwrite(const std::string& name, const char* value, bool overwrite) {
    // A null value is reported as -1, the same result setenv gives on failure. A variable left
    // alone because overwrite is false still counts as success.
    if (!value) return -1;
    return ::setenv(name.c_str(), value, overwrite ? 1 : 0);
}

int sscanf(const std::string& string, const char* format, ...) {
    if (!format) return -1;
    va_list arguments;
    va_start(arguments, format);
    const int count = vsscanf(string, format, arguments);
    va_end(arguments);
    return count;
}

int vsscanf(const std::string& string, const char* format, va_list arguments) {
    if (!format) return -1;
    // Scanning stops at the first zero byte, even if the std::string goes on after it.
    return std::vsscanf(string.c_str(), format, arguments);
}

std::optional<orvel::Data> URLContents(const std::string& string) {
    std::optional<std::string> bytes;
    // The scheme is what stands before the first colon, compared without regard to case. A string
    // such as "notes:today" has no known scheme and no "://", so it is read as a path, while an
    // unknown scheme followed by "://" matches no branch and gives nullopt.
    const std::size_t colon = string.find(':');
    const std::string scheme = colon == std::string::npos ? std::string() : string.substr(0, colon);
    if (strcasecmp(scheme.c_str(), "file") == 0) {
        const auto path = PathOfFileUrl(string);
        if (path) bytes = orvel::readSmallFile(*path, kMaxTextFile);
    } else if (strcasecmp(scheme.c_str(), "http") == 0 || strcasecmp(scheme.c_str(), "https") == 0) {
        bytes = FetchUrl(string, FetchLimits{kMaxTextFile});
    } else if (string.find("://") == std::string::npos) {
        bytes = orvel::readSmallFile(string, kMaxTextFile);  // a plain path
    }
    if (!bytes) return std::nullopt;
    return orvel::Data(bytes->begin(), bytes->end());
}

char16_t* allocCharacters(const std::string& string) { return CFStringAllocUnicodeCharacters(&string); }

char* allocUTF8String(const std::string& string) {
    // The extra byte, zeroed by calloc, ends the copy. The caller owns the memory and must release
    // it with free; null means that none was available.
    char* copy = static_cast<char*>(std::calloc(string.size() + 1, 1));
    if (copy) std::memcpy(copy, string.data(), string.size());
    return copy;
}

// The bytes need no ending zero, but count must not exceed what the pointer covers. A count that
// ends inside a multi-byte character makes the text invalid and gives nullopt.
std::optional<std::string> stringWithUTF8StringLength(const char* bytes, std::uint64_t count) {
    if (!bytes) return std::nullopt;
    const std::string_view text(bytes, count);
    if (!orvel::text::isValidUtf8(text)) return std::nullopt;
    return std::string(text);
}

bool getUTF8StringMaxLength(const std::string& string, char* buffer, std::uint64_t size) {
    if (!buffer || size < 1) return false;
    // Strictly less, to leave room for the ending zero: five bytes of text need a buffer of six.
    if (string.size() < size) {
        std::memcpy(buffer, string.data(), string.size());
        buffer[string.size()] = '\0';
        return true;
    }
    // The last byte is reserved for the ending zero. The buffer holds a terminated string even on
    // this path, and the result false tells the caller that text is missing.
    const std::string_view cut = orvel::text::cutAtCharacter(string, size - 1);
    std::memcpy(buffer, cut.data(), cut.size());
    buffer[cut.size()] = '\0';
    return false;
}

// No ending zero is written, and the cut may fall inside a character. True means that the whole
// string fitted.
bool memmoveUTF8StringMaxLength(const std::string& string, char* buffer, std::uint64_t size) {
    if (!buffer) return false;
    const std::size_t count = std::min<std::uint64_t>(size, string.size());
    std::memmove(buffer, string.data(), count);
    return count == string.size();
}

std::uint64_t UTF8Length(const std::string& string) { return string.size(); }

std::vector<std::string> availableStringEncodingLocalizedNames() {
    std::vector<std::string> names;
    for (const StringEncodingEntry& entry : CFStringGetListOfAvailableEncodingEntries()) {
        names.emplace_back(entry.localizedName);
    }
    return names;
}

CFStringEncoding stringEncodingForLocalizedName(const std::string* name) {
    if (!name) return 0;
    for (const StringEncodingEntry& entry : CFStringGetListOfAvailableEncodingEntries()) {
        if (*name == entry.localizedName) return entry.encoding;
    }
    return 0;
}

char* allocTECConvertedText(const std::string& string, CFStringEncoding encoding, std::uint32_t characterSize,
                            std::uint64_t* readBytes, std::uint64_t* writeBytes, OSStatus* error) {
    return CFStringAllocTECConvertedText(&string, encoding, characterSize, readBytes, writeBytes, error);
}

}  // namespace XStringText

namespace XStringValueAnalyze {

bool allChracterIs(const std::string& string, CharacterPredicate predicate) {
    if (!predicate) return false;
    // An empty string passes, since all_of holds for no elements. Bytes go in as unsigned char
    // because the ctype functions are undefined for negative values other than EOF; a multi-byte
    // character is tested byte by byte.
    return std::all_of(string.begin(), string.end(),
                       [&](char c) { return predicate(static_cast<unsigned char>(c)) != 0; });
}

std::string chractersFilteredString(const std::string& string, CharacterPredicate predicate) {
    std::string copy = string;
    XStringValueEdit::filterChracters(copy, predicate);
    return copy;
}

void devideAtIndex(const std::string& string, std::uint64_t index, std::string* front, std::string* back) {
    if (!front || !back) return;
    const std::u16string units = orvel::text::utf8ToUtf16Lossy(string);
    // An index equal to the length is allowed and gives an empty back part. A larger one leaves
    // both outputs untouched.
    if (index > units.size()) return;
    *front = orvel::text::utf16ToUtf8Lossy(std::u16string_view(units).substr(0, index));
    *back = orvel::text::utf16ToUtf8Lossy(std::u16string_view(units).substr(index));
}

std::string findAndReplaceAllString(const std::string& string, const std::string* find,
                                    const std::string* replacement) {
    std::string copy = string;
    XStringValueEdit::findAndReplaceAll(copy, find, replacement);
    return copy;
}

std::vector<std::string> lines(const std::string& string) {
    std::string text = string;
    const std::string crlf = "\r\n", cr = "\r", lf = "\n";
    // Pairs go first: in the other order "\r\n" would become two line ends and add an empty line.
    XStringValueEdit::findAndReplaceAll(text, &crlf, &lf);
    XStringValueEdit::findAndReplaceAll(text, &cr, &lf);
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        result.push_back(text.substr(start, end - start));
    }
    // What follows the last line end is a line too, so "a\n" gives "a" and an empty string, and an
    // empty input gives one empty line.
    result.push_back(text.substr(start));
    return result;
}

std::string stringBySetLengthWithFillString(const std::string& string, std::uint64_t length,
                                            const std::string* fill) {
    std::string copy = string;
    XStringValueEdit::setLengthWithFillString(copy, length, fill);
    return copy;
}

std::optional<std::string> substringAfterString(const std::string& string, const std::string* text,
                                                std::uint32_t options) {
    if (!text) return std::nullopt;
    const auto at = Find(string, *text, options);
    if (!at) return std::nullopt;
    return string.substr(*at + text->size());
}

bool contains(const std::string& string, const std::string* text, std::uint32_t options) {
    return text && Find(string, *text, options).has_value();
}

std::uint32_t offsetAfterString(const std::string& string, const std::string* text, std::uint32_t options) {
    if (!text) return kNotFound32;
    const auto at = Find(string, *text, options);
    if (!at) return kNotFound32;
    // The byte offset is turned into UTF-16 units: a two-byte character found at the start ends at
    // byte 2, and the result is 1.
    return static_cast<std::uint32_t>(UnitsIn(std::string_view(string).substr(0, *at + text->size())));
}

}  // namespace XStringValueAnalyze

namespace XStringValueConvert {

std::optional<orvel::Data> dataFromHexadecimalString(const std::string& string) {
    // Checked first, so that std::stoi gets only hex digits and cannot throw. An empty string
    // passes and gives empty data.
    if (!XStringValueAnalyze::allChracterIs(string, [](int c) { return std::isxdigit(c); }))
        return std::nullopt;
    orvel::Data data;
    // Two digits make one byte. The bound i + 1 keeps a digit without a partner out, so "1F0"
    // gives the single byte 0x1F.
    for (std::size_t i = 0; i + 1 < string.size(); i += 2) {
        data.push_back(static_cast<std::uint8_t>(std::stoi(string.substr(i, 2), nullptr, 16)));
    }
    return data;
}

orvel::Value intNumber(const std::string& string) {
    // The first run of digits counts, wherever it stands: "ab12c3" gives 12.
    const std::size_t start = string.find_first_of("0123456789");
    if (start == std::string::npos) return orvel::Value(0);
    long long value = 0;
    for (std::size_t i = start; i < string.size() && std::isdigit(static_cast<unsigned char>(string[i]));
         ++i) {
        // Clamped at each step, so the product stays far inside long long however many digits
        // follow.
        value = std::min<long long>(value * 10 + (string[i] - '0'), INT_MAX);
    }
    return orvel::Value(static_cast<int>(value));
}

OSType osType(const std::string& string) {
    // Both lengths must be four: UTF-16 units in the text here, and Mac Roman bytes after the
    // conversion.
    if (UnitsIn(string) != 4) return 0;
    const auto bytes = EncodeText(string, kCFStringEncodingMacRoman);
    if (!bytes || bytes->size() != 4) return 0;
    OSType code = 0;
    // The first character ends up in the highest byte: "TEXT" gives 0x54455854.
    for (const char c : *bytes) code = code << 8 | static_cast<unsigned char>(c);
    return code;
}

orvel::Value OSTypeNumber(const std::string& string) { return orvel::Value(osType(string)); }

bool isEqualToOSType(const std::string& string, OSType code) {
    // Compared as text, so a string that osType turns into 0 does not equal the code 0, which has
    // no text form.
    const auto text = stringWithOSType(code);
    return text && *text == string;
}

std::optional<std::string> stringWithOSType(OSType code) {
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(code >> shift & 0xFF));
    // A code with a zero byte has no four-character form.
    if (bytes.find('\0') != std::string::npos) return std::nullopt;
    return DecodeText(bytes, kCFStringEncodingMacRoman);
}

std::optional<std::string> stringWithPascalString(const unsigned char* pascal, CFStringEncoding encoding) {
    if (!pascal) return std::nullopt;
    // The first byte holds the length, at most 255, and the text starts one byte later without an
    // ending zero.
    return DecodeText(std::string_view(reinterpret_cast<const char*>(pascal + 1), pascal[0]), encoding);
}

const unsigned char* pascalStringPtr(const std::string&, CFStringEncoding) { return nullptr; }

bool getPascalString(const std::string& string, unsigned char* buffer, std::uint64_t size,
                     CFStringEncoding encoding) {
    if (!buffer || size < 1) return false;
    const auto bytes = EncodeText(string, encoding);
    // The length has to fit in one byte and needs its own place in the buffer: 255 bytes of text
    // take 256. The buffer is written only after this test.
    if (!bytes || bytes->size() > 255 || bytes->size() + 1 > size) return false;
    buffer[0] = static_cast<unsigned char>(bytes->size());
    std::memcpy(buffer + 1, bytes->data(), bytes->size());
    return true;
}

}  // namespace XStringValueConvert

namespace XStringValueEdit {

void empty(std::string& string) { string.clear(); }

bool filterChracters(std::string& string, CharacterPredicate predicate) {
    if (!predicate) return false;
    const std::size_t before = string.size();
    // The predicate names the bytes to keep; those for which it gives 0 are removed.
    std::erase_if(string, [&](char c) { return predicate(static_cast<unsigned char>(c)) == 0; });
    return string.size() != before;
}

std::uint64_t findAndReplaceAll(std::string& string, const std::string* find,
                                const std::string* replacement) {
    // An empty find text would match at end itself, and the loop below would not finish.
    if (!find || !replacement || find->empty()) return 0;
    BORRIN_LOG_INFO(info);
    return Guarded(info, std::uint64_t{0}, [&] {
        std::uint64_t count = 0;
        // From the last occurrence to the first, so that replaced text is never searched again.
        std::size_t end = string.size();
        while (end >= find->size()) {
            // rfind limits where a match starts, so subtracting the size keeps the whole match
            // before end. Replacing "aa" with "b" in "aaa" takes the last pair and gives "ab" with
            // a count of 1.
            const std::size_t at = string.rfind(*find, end - find->size());
            if (at == std::string::npos) break;
            string.replace(at, find->size(), *replacement);
            ++count;
            end = at;
        }
        return count;
    });
}

bool deleteIfStartWith(std::string& string, const std::string* text) {
    // An empty text is refused, so true means that the string really became shorter.
    if (!text || text->empty() || !string.starts_with(*text)) return false;
    string.erase(0, text->size());
    return true;
}

bool deleteIfEndWith(std::string& string, const std::string* text) {
    if (!text || text->empty() || !string.ends_with(*text)) return false;
    string.erase(string.size() - text->size());
    return true;
}

std::optional<std::string> deleteToSubstring(std::string& string, const std::string* text) {
    if (!text) return std::nullopt;
    const auto at = Find(string, *text, 0);
    if (!at) return std::nullopt;
    // Copied before the erase changes the string. With "=" as the text, "key=value" returns "key"
    // and keeps "value".
    std::string before = string.substr(0, *at);
    string.erase(0, *at + text->size());
    return before;
}

void setLengthWithFillString(std::string& string, std::uint64_t length, const std::string* fill) {
    // A missing or empty fill becomes a space, because appending nothing would keep the loop below
    // from ending.
    const std::u16string filler =
        orvel::text::utf8ToUtf16Lossy(fill && !fill->empty() ? *fill : std::string(" "));
    std::u16string units = orvel::text::utf8ToUtf16Lossy(string);
    while (units.size() < length) units += filler;
    // Whole fills were appended, and the surplus is cut here: "ab" at length 4 with "xyz" grows to
    // "abxyz" and ends as "abxy". A string longer than length is shortened by the same step.
    units.resize(length);
    string = orvel::text::utf16ToUtf8Lossy(units);
}

void setUTF8String(std::string& string, const char* text) {
    // Null leaves the string as it was rather than clearing it.
    if (text) string = text;
}

}  // namespace XStringValueEdit

}  // namespace borrin
