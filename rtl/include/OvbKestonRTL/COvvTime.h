// A point in time as the file system stores its dates.
#pragma once

#include <OvbKestonRTL/COvvStringData.h>
#include <OvbKestonRTL/OvvExport.h>
#include <OvbKestonRTL/OvvPlatformTypes.h>

#include <ctime>

// A point in time as the file system stores its dates: seconds since 1904-01-01 00:00:00
// UTC and 1/65536 s. Local time is the system's time zone (TZ). A plain value.
class OVV_EXPORT COvvTime {
public:
    COvvTime();
    COvvTime(const COvvTime& other);
    COvvTime& operator=(const COvvTime& other);
    // The 64-bit number form: units of 1/65536 s since the 1904 origin.
    COvvTime(const unsigned long long& units);
    COvvTime& operator=(const unsigned long long& units);
    operator unsigned long long() const;
    COvvTime(const UTCDateTime& record);
    COvvTime& operator=(const UTCDateTime& record);
    ~COvvTime();

    UTCDateTime GetUTCTime() const;
    // The stored record itself, for a file-system call to read or fill in place.
    operator UTCDateTime*();

    unsigned int GetCurrentTime();
    // "yyyy/MM/dd HH:mm:ss", or "yyyy/MM/dd" when `dateOnly`, in local time; 4104 for a null string.
    unsigned int ConvertToString(COvvStringData* text, bool dateOnly) const;
    // Local calendar components; the millisecond is ignored. 4104 (value unchanged) for a
    // date that is not valid or lies before 1904.
    unsigned int Initialize(unsigned int year, unsigned int month, unsigned int day, unsigned int hour,
                            unsigned int minute, unsigned int second, unsigned int millisecond);
    // The digits of the text, cut as yyyyMMddHHmmss; 4104 for an empty text or an invalid date.
    unsigned int Initialize(const COvvStringData& text);
    // Local components; null outputs are skipped; the millisecond is always 0.
    unsigned int GetTime(unsigned int* year, unsigned int* month, unsigned int* day, unsigned int* hour,
                         unsigned int* minute, unsigned int* second, unsigned int* millisecond) const;
    // Local broken-down time as strftime expects it, with tm_isdst 0.
    struct tm GetLocalTm() const;

    bool IsEmpty() const;
    // Equality takes the fraction into account; the ordering compares whole seconds only.
    bool operator==(const COvvTime& other) const;
    bool operator!=(const COvvTime& other) const;
    bool operator<(const COvvTime& other) const;
    bool operator<=(const COvvTime& other) const;
    bool operator>(const COvvTime& other) const;
    bool operator>=(const COvvTime& other) const;

private:
    UTCDateTime m_time;
};
