/*
 * Converts dates to a fixed 20-character UTC text and back. Formatting checks the range and uses
 * gmtime_r; parsing matches a pattern, checks the fields against the calendar and counts the days
 * itself, so neither depends on the local time zone. Fractions of a second are lost in formatting.
 */
#include "date_text.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace orvel::detail {
namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian), valid for any year.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  // January and February count as months of the year before, which puts the leap day at the end of
  // a year.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years or 146097 days. For 1970-01-01, era 4 and day 135080 give 584388 + 135080
  // - 719468 = 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool isLeap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned daysInMonth(long long y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

}  // namespace

std::optional<std::string> formatIso8601(Date date) {
  // Rounds down, also before 1970: -0.5 becomes -1, not 0.
  const double unix_seconds = std::floor(date.toUnix());
  constexpr double first = -62135596800.0;  // 0001-01-01T00:00:00Z
  constexpr double last = 253402300799.0;   // 9999-12-31T23:59:59Z
  // Written as a negated range so that NaN fails it too.
  if (!(unix_seconds >= first && unix_seconds <= last)) return std::nullopt;
  const auto t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02dZ",
                static_cast<long long>(tm.tm_year) + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                tm.tm_sec);
  return std::string(text);
}

std::optional<Date> parseIso8601(std::string_view text) {
  // Exactly "YYYY-MM-DDTHH:MM:SSZ".
  static constexpr std::string_view pattern = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != pattern.size()) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (pattern[i] == 'd' ? !digit : text[i] != pattern[i]) return std::nullopt;
  }
  // Needs no checks, as the pattern has shown these places to be digits.
  auto num = [&](size_t at, size_t len) {
    unsigned v = 0;
    for (size_t i = at; i < at + len; ++i) v = v * 10 + static_cast<unsigned>(text[i] - '0');
    return v;
  };
  const long long year = num(0, 4);
  const unsigned month = num(5, 2), day = num(8, 2);
  const unsigned hour = num(11, 2), minute = num(14, 2), second = num(17, 2);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 59)
    return std::nullopt;
  const long long unix_seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return Date::fromUnix(static_cast<double>(unix_seconds));
}

}  // namespace orvel::detail
