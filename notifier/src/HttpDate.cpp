// HTTP dates (RFC 1123) and the locale's date formatter.
#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <sys/stat.h>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "Quillon/QNFoundationExtend.h"

namespace qn {
namespace {

// Converts Unix seconds to date texts and back. The GMT form is written and parsed with the C
// library and the fixed English names here, which keeps it independent of the locale. Zoned and
// localized texts go through ICU instead: each function opens a formatter and hands it to Format,
// which runs and closes it. The tables follow the numbering of struct tm, with Sunday and January
// at 0.
constexpr std::array<const char*, 7> kDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::u16string ToUTF16(std::string_view text) {
    // Well-formed UTF-8 never needs more UTF-16 units than it has bytes; the extra unit leaves
    // room for a terminator. A failed conversion gives an empty text.
    std::u16string out(text.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8Lenient(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length,
                         text.data(), static_cast<int32_t>(text.size()), &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

std::string ToUTF8(const UChar* text, int32_t length) {
    // One UTF-16 unit takes at most three bytes in UTF-8, and a surrogate pair takes four for its
    // two units, so this size is enough.
    std::string out(static_cast<std::size_t>(length) * 3 + 1, '\0');
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &written, text, length, &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(written) : 0);
    return out;
}

// Takes over the formatter and closes it whether or not formatting worked, so callers must not use
// it afterwards. Null gives an empty text, which lets callers pass on a failed open.
std::string Format(UDateFormat* format, double unixSeconds) {
    if (format == nullptr) return {};
    std::array<UChar, 256> buffer{};
    UErrorCode status = U_ZERO_ERROR;
    // ICU counts in milliseconds. A result longer than the buffer sets an error status and so ends
    // as an empty text.
    const int32_t length = udat_format(format, unixSeconds * 1000.0, buffer.data(),
                                       static_cast<int32_t>(buffer.size()), nullptr, &status);
    udat_close(format);
    return U_SUCCESS(status) ? ToUTF8(buffer.data(), length) : std::string();
}

}  // namespace

std::string DescriptionWithRFC1123Format(double unixSeconds) {
    // Rounding down keeps fractions before 1970 in the right second: -0.5 becomes -1 and prints as
    // 23:59:59 on 31 Dec 1969.
    const std::time_t seconds = static_cast<std::time_t>(std::floor(unixSeconds));
    std::tm tm{};
    if (gmtime_r(&seconds, &tm) == nullptr) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday,
                  kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::string DescriptionWithRFC1123Format(double unixSeconds, std::string_view timeZone,
                                         std::string_view locale) {
    const std::u16string zone = ToUTF16(timeZone);
    const std::u16string pattern = u"EEE, dd MMM yyyy HH:mm:ss zzz";
    const std::string localeName(locale);
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat* format =
        udat_open(UDAT_PATTERN, UDAT_PATTERN, localeName.c_str(), reinterpret_cast<const UChar*>(zone.data()),
                  static_cast<int32_t>(zone.size()), reinterpret_cast<const UChar*>(pattern.data()),
                  static_cast<int32_t>(pattern.size()), &status);
    return Format(U_SUCCESS(status) ? format : nullptr, unixSeconds);
}

std::optional<double> DateWithRFC1123String(std::string_view text) {
    // The fixed form has 25 characters before " GMT", 29 in all; checking that first turns away
    // other lengths and zones before any parsing.
    if (text.size() != 29 || text.substr(25) != " GMT") return std::nullopt;
    char day[4] = {}, month[4] = {};
    std::tm tm{};
    const std::string copy(text);
    int consumed = 0;
    // sscanf returns 7 even when the text after the seconds does not match, but %n is stored only
    // once "GMT" has matched. Requiring 29 therefore proves that the whole text was read.
    if (std::sscanf(copy.c_str(), "%3s, %2d %3s %4d %2d:%2d:%2d GMT%n", day, &tm.tm_mday, month, &tm.tm_year,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &consumed) != 7 ||
        consumed != 29) {
        return std::nullopt;
    }
    int monthIndex = -1;
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (std::string_view(kMonths[i]) == month) monthIndex = static_cast<int>(i);
    }
    // A second of 60 is let through for leap seconds; timegm carries it into the next minute, so
    // 23:59:60 becomes 00:00:00 of the following day.
    if (monthIndex < 0 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 ||
        tm.tm_sec > 60) {
        return std::nullopt;
    }
    tm.tm_mon = monthIndex;
    tm.tm_year -= 1900;
    // timegm reads the fields as UTC, where mktime would apply the system's zone.
    return static_cast<double>(timegm(&tm));
}

std::string FormattedDateString(double unixSeconds, DateStyle dateStyle, DateStyle timeStyle,
                                std::string_view locale) {
    // ICU falls back to a pattern of its own when asked for neither part; neither means no text.
    if (dateStyle == DateStyle::None && timeStyle == DateStyle::None) return {};
    const std::string localeId(locale);
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat* format =
        udat_open(static_cast<UDateFormatStyle>(timeStyle), static_cast<UDateFormatStyle>(dateStyle),
                  localeId.empty() ? nullptr : localeId.c_str(), nullptr, -1, nullptr, 0, &status);
    return Format(U_SUCCESS(status) ? format : nullptr, unixSeconds);
}

std::string FormattedDateTimeString(double unixSeconds, DateStyle style) {
    return FormattedDateString(unixSeconds, style, style);
}

std::optional<std::string> FileModificationRFC1123DateAtPath(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    // Only whole seconds are passed on, as the text has no place for a fraction.
    return DescriptionWithRFC1123Format(static_cast<double>(info.st_mtim.tv_sec));
}

}  // namespace qn
