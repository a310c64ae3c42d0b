// Text of the feed library and of the rule engine as the notifier's own.
#include "QNLibraryExtend.h"

#include <cstring>

#include "Quillon/QNFoundationExtend.h"
#include "orvel/text.h"

namespace qn {
namespace {

// The bytes up to the first NUL: the string as the library's C callers see it.
std::string_view BufferText(const Q7R3RSSLib::Q7R3String& string) {
    const auto* bytes = reinterpret_cast<const char*>(string.data());
    return std::string_view(bytes, ::strnlen(bytes, string.size()));
}

std::string ValidUtf8(std::string_view bytes) {
    if (orvel::text::isValidUtf8(bytes)) return std::string(bytes);
    return orvel::text::utf32ToUtf8Lossy(orvel::text::utf8ToUtf32Lossy(bytes));
}

int Compare(std::string_view a, std::string_view b, unsigned options) {
    if ((options & QNCompare_Numeric) != 0) {
        // Numeric comparison here is always case-insensitive, as the notifier only asks it so.
        return CompareNumericCaseInsensitive(a, b);
    }
    if ((options & QNCompare_CaseInsensitive) != 0) {
        // Unequal texts keep the Finder's order, which also ignores case.
        if (IsEqualToStringCaseInsensitive(a, b)) return 0;
        return CompareLikeFinder(a, b) < 0 ? -1 : 1;
    }
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

Q7R3RSSLib::Q7R3String Q7R3StringOf(std::string_view text) {
    Q7R3RSSLib::Q7R3String string;
    string.assign(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return string;
}

std::string StringWithQ7R3String(const Q7R3RSSLib::Q7R3String& string) {
    return ValidUtf8(BufferText(string));
}

int CompareWithQ7R3String(std::string_view text, const Q7R3RSSLib::Q7R3String& string, unsigned options) {
    return Compare(text, StringWithQ7R3String(string), options);
}

bool IsEqualToQ7R3String(std::string_view text, const Q7R3RSSLib::Q7R3String& string) {
    return IsEqualToStringCaseInsensitive(text, StringWithQ7R3String(string));
}

std::string RLStringOf(std::string_view text) { return std::string(text); }

std::string StringWithRLString(const std::string& string) {
    return ValidUtf8(std::string_view(string.c_str(), ::strnlen(string.c_str(), string.size())));
}

int CompareWithRLString(std::string_view text, const std::string& string, unsigned options) {
    return Compare(text, StringWithRLString(string), options);
}

bool IsEqualToRLString(std::string_view text, const std::string& string) {
    return IsEqualToStringCaseInsensitive(text, StringWithRLString(string));
}

std::string Q7R3StringToRLString(const Q7R3RSSLib::Q7R3String& string) {
    return std::string(BufferText(string));
}

}  // namespace qn
