// The notifier's small shared helpers: W3C and HTTP dates, Finder-like comparison, percent escapes,
// folder creation with fixed permissions and short codes from fixed-size buffers.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qn {

// Permissions of what the notifier writes: nobody else may rewrite a notice or a link it shows.
inline constexpr mode_t kFileDefaultPermissions = 0644;
inline constexpr mode_t kDirectoryDefaultPermissions = 0755;

struct W3CDTFComponents {
    int year = 2009, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    int secondsFromGMT = 0;
};

// Reads a W3C date-time text part by part, keeping the defaults for parts the text is too short
// for; digits missing inside a part read as 0.
W3CDTFComponents GetW3CDTFComponents(std::string_view text);
// The point in time (Unix seconds) the text names; nothing when a component is out of range.
std::optional<double> QNDateWithW3CDTFString(std::string_view text);

// A point in time with the zone it is shown in.
struct QNCalendarDate {
    double unixSeconds = 0;
    int secondsFromGMT = 0;
};
// The text's point in time, shown in the system time zone (its offset at that time); nothing where
// QNDateWithW3CDTFString gives nothing.
std::optional<QNCalendarDate> CalendarDateWithW3CDTFString(std::string_view text);
// Now, shown at offset 0.
QNCalendarDate CurrentGMTCalendarDate();

// "Thu, 01 Jan 1970 00:00:00 GMT": English names, GMT, whatever the locale and TZ.
std::string DescriptionWithRFC1123Format(double unixSeconds);
// The same pattern in the given zone and locale (ICU names, such as "Europe/Berlin" and "de_DE").
std::string DescriptionWithRFC1123Format(double unixSeconds, std::string_view timeZone,
                                         std::string_view locale);
// Parses the GMT form above; nothing for any other text.
std::optional<double> DateWithRFC1123String(std::string_view text);

// Date and time styles of the current locale's formatter (ICU's UDAT_FULL .. UDAT_SHORT, UDAT_NONE).
enum class DateStyle { None = -1, Full = 0, Long = 1, Medium = 2, Short = 3 };
// In the ICU locale `locale` ("de", "en"); the process's locale when it is empty.
std::string FormattedDateString(double unixSeconds, DateStyle dateStyle, DateStyle timeStyle,
                                std::string_view locale = {});
// One style for both.
std::string FormattedDateTimeString(double unixSeconds, DateStyle style);

// The Finder's order: numeric, case-, width- and composition-insensitive, punctuation significant.
// Returns -1, 0 or 1.
int CompareLikeFinder(std::string_view a, std::string_view b);
// Equal without regard to case (ASCII and Unicode simple case folding).
bool IsEqualToStringCaseInsensitive(std::string_view a, std::string_view b);
// Case-insensitive comparison in which digit runs compare as numbers ("1.9" < "1.10").
int CompareNumericCaseInsensitive(std::string_view a, std::string_view b);

// How text is found: byte for byte, or without regard to case (simple Unicode case folding).
enum class QNSearchOption { Literal, CaseInsensitive };
// A part of a UTF-8 text, in bytes.
struct QNTextRange {
    std::size_t location = 0, length = 0;
};
// A copy of the text with every occurrence of `target` replaced, searched from the start without
// overlaps. An empty target replaces nothing.
std::string StringReplaceOccurrencesOfString(std::string_view text, std::string_view target,
                                             std::string_view replacement);
// The same, found the given way and only inside `range` (the whole text when none); nothing when
// the range reaches past the text's end.
std::optional<std::string> StringReplaceOccurrencesOfString(std::string_view text, std::string_view target,
                                                            std::string_view replacement,
                                                            QNSearchOption option,
                                                            std::optional<QNTextRange> range = std::nullopt);

// Escapes as UTF-8 every byte that is never legal in a URL and each byte of `alsoEscaped`.
std::string AddPercentEscapes(std::string_view plain, std::string_view alsoEscaped = {});
// Well-formed percent escapes decoded; malformed ones stay as they are.
std::string RemovePercentEscapes(std::string_view text);
// Escapes removed, then added again.
std::string PercentEscapedString(std::string_view text);

// The leading letters and digits of a buffer, at most four (product-information codes).
std::string StringWithPIType(const char* buffer, std::size_t size);

// 0 stays 0, a negative result gives 1, a positive one -1.
int QNComparisonResultReverse(int result);

struct QNSize {
    double width = 0, height = 0;
};
// NO when a is wider or taller than b, else YES unless the sizes are equal.
bool QNSizeIsSmallerThan(QNSize a, QNSize b);

// Makes the folder and its missing parents with `mode`. An existing folder gives true; a part of
// the path that exists but is no folder gives false, as does a failed creation.
bool CreateAllDirectoryPath(const std::filesystem::path& path, mode_t mode = kDirectoryDefaultPermissions);

// Sleeps this thread that long; nothing for 0, less, or no number.
void SleepSinceNow(double seconds);

// The file's modification time in the RFC 1123 form, nothing when it cannot be read.
std::optional<std::string> FileModificationRFC1123DateAtPath(const std::filesystem::path& path);

}  // namespace qn
