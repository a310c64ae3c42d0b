/*
 * Holds a moment as 64 bits: whole seconds since the start of 1904 in the upper 48 and a binary
 * fraction of a second in the lower 16. The number and the UTCDateTime record are two views of the
 * same bits and convert without loss. Calendar fields and text are in local time and pass through
 * Unix seconds and the C library. Equality looks at all 64 bits, while the ordering operators look
 * at whole seconds only.
 */
#include <OvbKestonRTL/COvvTime.h>
#include <OvbKestonRTL/OvvResultCodes.h>

#include "Catalog.h"

#include <time.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using ovv::kUnixEpochOn1904Scale;
// The record has 16 high and 32 low bits for seconds, 48 in all.
constexpr unsigned long long kMaxSeconds = (1ULL << 48) - 1;

// High 1, low 2 and fraction 3 give 0x0001000000020003. The parts are widened before the shift, as
// they would not fit otherwise.
unsigned long long ToUnits(const UTCDateTime& t) {
    return (static_cast<unsigned long long>(t.highSeconds) << 48) |
           (static_cast<unsigned long long>(t.lowSeconds) << 16) | t.fraction;
}

// The narrowing casts do the masking: lowSeconds keeps bits 16 to 47 and fraction bits 0 to 15.
UTCDateTime FromUnits(unsigned long long units) {
    UTCDateTime t;
    t.highSeconds = static_cast<std::uint16_t>(units >> 48);
    t.lowSeconds = static_cast<std::uint32_t>(units >> 16);
    t.fraction = static_cast<std::uint16_t>(units);
    return t;
}

unsigned long long WholeSeconds(const UTCDateTime& t) { return ToUnits(t) >> 16; }

bool IsLeapYear(unsigned int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, since it indexes the table; Initialize tests it before calling.
unsigned int DaysInMonth(unsigned int year, unsigned int month) {
    static const unsigned int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool LocalTime(const UTCDateTime& t, struct tm* out) {
    // Made signed before the epochs are subtracted, so that a moment before 1970 becomes a
    // negative Unix time.
    const time_t unixSeconds =
        static_cast<time_t>(static_cast<long long>(WholeSeconds(t)) - kUnixEpochOn1904Scale);
    return localtime_r(&unixSeconds, out) != nullptr;
}

}  // namespace

COvvTime::COvvTime() : m_time{0, 0, 0} {}
COvvTime::COvvTime(const COvvTime& other) = default;
COvvTime& COvvTime::operator=(const COvvTime& other) = default;
COvvTime::COvvTime(const unsigned long long& units) : m_time(FromUnits(units)) {}

COvvTime& COvvTime::operator=(const unsigned long long& units) {
    m_time = FromUnits(units);
    return *this;
}

COvvTime::operator unsigned long long() const { return ToUnits(m_time); }
COvvTime::COvvTime(const UTCDateTime& record) : m_time(record) {}

COvvTime& COvvTime::operator=(const UTCDateTime& record) {
    m_time = record;
    return *this;
}

COvvTime::~COvvTime() = default;

UTCDateTime COvvTime::GetUTCTime() const { return m_time; }
// Points at the record inside the object, so what a caller writes through it changes this time.
COvvTime::operator UTCDateTime*() { return &m_time; }

unsigned int COvvTime::GetCurrentTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    m_time = ovv::DateFromUnix(now.tv_sec, static_cast<unsigned int>(now.tv_nsec));
    return kOvvSuccess;
}

unsigned int COvvTime::ConvertToString(COvvStringData* text, bool dateOnly) const {
    if (!text) return kOvvInvalid;
    struct tm local {};
    // A moment the C library cannot convert leaves the text as it was, and the answer is still
    // success.
    if (!LocalTime(m_time, &local)) return kOvvSuccess;
    char buffer[64];
    if (dateOnly) {
        std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday);
    } else {
        std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    }
    text->InitWithUtf8(buffer);
    return kOvvSuccess;
}

unsigned int COvvTime::Initialize(unsigned int year, unsigned int month, unsigned int day, unsigned int hour,
                                  unsigned int minute, unsigned int second, unsigned int /*millisecond*/) {
    // The day is checked against its month here because mktime would not refuse it: 29 February
    // 2023 would quietly become 1 March.
    const bool valid = year > 0 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month) &&
                       hour <= 23 && minute <= 59 && second <= 59;
    // Dates before the 1904 origin cannot be held; they are refused rather than wrapped.
    if (!valid || year < 1904 || year - 1900 > static_cast<unsigned int>(INT_MAX)) return kOvvInvalid;
    struct tm local {};
    local.tm_year = static_cast<int>(year - 1900);
    local.tm_mon = static_cast<int>(month - 1);
    local.tm_mday = static_cast<int>(day);
    local.tm_hour = static_cast<int>(hour);
    local.tm_min = static_cast<int>(minute);
    local.tm_sec = static_cast<int>(second);
    // -1 lets the C library find out whether daylight saving applied on that date.
    local.tm_isdst = -1;
    errno = 0;
    const time_t unixSeconds = mktime(&local);
    // -1 is also a real moment, one second before 1970 in UTC, so errno, cleared just before the
    // call, tells a failure apart.
    if (unixSeconds == static_cast<time_t>(-1) && errno != 0) return kOvvInvalid;
    const long long seconds = static_cast<long long>(unixSeconds) + kUnixEpochOn1904Scale;
    // The year test alone is not enough: midnight on 1 January 1904 in a zone ahead of UTC lies
    // before the origin and comes out negative.
    if (seconds < 0 || static_cast<unsigned long long>(seconds) > kMaxSeconds) return kOvvInvalid;
    m_time = FromUnits(static_cast<unsigned long long>(seconds) << 16);
    return kOvvSuccess;
}

// Keeps the digits and drops everything else, so both forms written by ConvertToString can be read
// back; a date alone gets the time 00:00:00. Fields must be padded with zeros: "2024/5/6" becomes
// 202456, whose month reads 56 and is refused.
unsigned int COvvTime::Initialize(const COvvStringData& text) {
    if (text.IsEmpty()) return kOvvInvalid;
    std::string digits;
    for (const char* p = text.GetPtrSystemEncoding(); *p; ++p) {
        if (*p >= '0' && *p <= '9') digits += *p;
    }
    // Fields at fixed places: yyyy MM dd HH mm ss; a field beyond the end reads 0.
    auto field = [&digits](std::size_t start, std::size_t count) -> unsigned int {
        // Keeps stoul from getting an empty text, on which it would throw.
        if (start >= digits.size()) return 0;
        return static_cast<unsigned int>(std::stoul(digits.substr(start, count)));
    };
    return Initialize(field(0, 4), field(4, 2), field(6, 2), field(8, 2), field(10, 2), field(12, 2), 0);
}

unsigned int COvvTime::GetTime(unsigned int* year, unsigned int* month, unsigned int* day, unsigned int* hour,
                               unsigned int* minute, unsigned int* second, unsigned int* millisecond) const {
    struct tm local {};
    LocalTime(m_time, &local);
    // The C library counts years from 1900 and months from 0: 124 and 4 stand for May 2024. Each
    // pointer may be null when its field is not wanted.
    if (year) *year = static_cast<unsigned int>(local.tm_year + 1900);
    if (month) *month = static_cast<unsigned int>(local.tm_mon + 1);
    if (day) *day = static_cast<unsigned int>(local.tm_mday);
    if (hour) *hour = static_cast<unsigned int>(local.tm_hour);
    if (minute) *minute = static_cast<unsigned int>(local.tm_min);
    if (second) *second = static_cast<unsigned int>(local.tm_sec);
    if (millisecond) *millisecond = 0;
    return kOvvSuccess;
}

struct tm COvvTime::GetLocalTm() const {
    struct tm local {};
    LocalTime(m_time, &local);
    // Only the calendar fields are carried over; the daylight-saving flag and any further fields
    // of the platform stay 0.
    struct tm result {};
    result.tm_year = local.tm_year;
    result.tm_mon = local.tm_mon;
    result.tm_mday = local.tm_mday;
    result.tm_hour = local.tm_hour;
    result.tm_min = local.tm_min;
    result.tm_sec = local.tm_sec;
    result.tm_wday = local.tm_wday;
    result.tm_yday = local.tm_yday;
    return result;
}

// Zero is both the origin of the scale and the mark of a time that was never set.
bool COvvTime::IsEmpty() const { return ToUnits(m_time) == 0; }
bool COvvTime::operator==(const COvvTime& other) const { return ToUnits(m_time) == ToUnits(other.m_time); }
bool COvvTime::operator!=(const COvvTime& other) const { return !(*this == other); }
// The fraction is left out, unlike in ==. Two times half a second apart within the same second are
// unequal, yet neither is less than the other, and both <= and >= hold.
bool COvvTime::operator<(const COvvTime& other) const {
    return WholeSeconds(m_time) < WholeSeconds(other.m_time);
}
bool COvvTime::operator<=(const COvvTime& other) const {
    return WholeSeconds(m_time) <= WholeSeconds(other.m_time);
}
bool COvvTime::operator>(const COvvTime& other) const {
    return WholeSeconds(m_time) > WholeSeconds(other.m_time);
}
bool COvvTime::operator>=(const COvvTime& other) const {
    return WholeSeconds(m_time) >= WholeSeconds(other.m_time);
}
