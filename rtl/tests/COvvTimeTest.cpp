/*
 * Checks a time value kept as a 64-bit number: seconds since the start of 1904 in UTC above a
 * 16-bit fraction. Texts and date components go in and come out as local time, so the fixture pins
 * the time zone for each test and restores it afterwards. Expected values are computed separately
 * by Seconds1904 and shifted left by 16 to match the scale. Input that is refused must leave the
 * value as it was, which the tables check by starting from a recognisable number.
 */
#include <OvbKestonRTL/COvvTime.h>
#include <OvbKestonRTL/OvvResultCodes.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using ovvtest::Utf8;

// Local time in a zone with daylight saving time.
class COvvTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* previous = std::getenv("TZ");
        // The text is copied before setenv runs, since changing the variable may invalidate the
        // pointer getenv returned.
        m_previous = previous ? previous : "";
        m_hadTz = previous != nullptr;
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    void TearDown() override {
        // An unset TZ must be removed again, not set to an empty text, which the C library treats
        // as a setting of its own. The tzset that follows makes the library read the variable
        // anew.
        m_hadTz ? setenv("TZ", m_previous.c_str(), 1) : unsetenv("TZ");
        tzset();
    }

    static std::string Text(const COvvTime& time, bool dateOnly = false) {
        COvvStringData text;
        EXPECT_EQ(time.ConvertToString(&text, dateOnly), kOvvSuccess);
        return text.GetPtrUtf8();
    }

private:
    std::string m_previous;
    bool m_hadTz = false;
};

// Seconds on the 1904 scale of a UTC time.
unsigned long long Seconds1904(int year, int month, int day, int hour, int minute, int second) {
    struct tm utc {};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    // timegm reads the fields as UTC whatever TZ says. The constant spans 1904 to 1970: 66 years
    // with 17 leap days are 24107 days of 86400 seconds. 1904/01/01 01:00:00 therefore gives 3600.
    return static_cast<unsigned long long>(timegm(&utc) + 2082844800LL);
}

TEST_F(COvvTimeTest, TextsReadAsLocalTime) {
    // Digits are read by position, so separators may vary or be absent, but each part needs its
    // full width. A date alone means local midnight: 2010/07/15 is 22:00 UTC on the 14th in
    // summer. Digits after the seconds are dropped.
    const struct {
        const char* text;
        unsigned int result;
        unsigned long long utcSeconds;  // 0: value unchanged
    } cases[] = {
        {"2010/07/15 13:45:30", kOvvSuccess, Seconds1904(2010, 7, 15, 11, 45, 30)},  // summer: UTC+2
        {"2010:07:15 13:45:30", kOvvSuccess, Seconds1904(2010, 7, 15, 11, 45, 30)},
        {"2010-07-15T13:45:30", kOvvSuccess, Seconds1904(2010, 7, 15, 11, 45, 30)},
        {"20100715134530", kOvvSuccess, Seconds1904(2010, 7, 15, 11, 45, 30)},
        {"2010/12/15 13:45:30.123", kOvvSuccess, Seconds1904(2010, 12, 15, 12, 45, 30)},  // winter: UTC+1
        {"2010/07/15", kOvvSuccess, Seconds1904(2010, 7, 14, 22, 0, 0)},
        {"2012/02/29", kOvvSuccess, Seconds1904(2012, 2, 28, 23, 0, 0)},
        {"1904/01/01 02:00:00", kOvvSuccess, Seconds1904(1904, 1, 1, 1, 0, 0)},
        {"2010/7/5 9:05:00", kOvvInvalid, 0},  // month reads 75
        {"2010", kOvvInvalid, 0},
        {"letters only", kOvvInvalid, 0},
        {"2011/02/29", kOvvInvalid, 0},
        {"2010/07/15 13:45:60", kOvvInvalid, 0},
        {"2010/07/15 24:00:00", kOvvInvalid, 0},
        {"1903/12/31 23:59:59", kOvvInvalid, 0},  // before the origin: refused, not wrapped
        {"", kOvvInvalid, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        COvvTime time(0x1234ULL << 16);
        EXPECT_EQ(time.Initialize(Utf8(c.text)), c.result);
        const unsigned long long expected = c.utcSeconds ? c.utcSeconds << 16 : 0x1234ULL << 16;
        EXPECT_EQ(static_cast<unsigned long long>(time), expected);
    }
}

TEST_F(COvvTimeTest, TextRoundTrip) {
    COvvTime time;
    ASSERT_EQ(time.Initialize(2010, 7, 15, 13, 45, 30, 999), kOvvSuccess);
    EXPECT_EQ(Text(time), "2010/07/15 13:45:30");
    EXPECT_EQ(Text(time, true), "2010/07/15");
    COvvTime again;
    ASSERT_EQ(again.Initialize(Utf8(Text(time))), kOvvSuccess);
    // Equality includes the fraction, so this also shows that the 999 milliseconds given above
    // were dropped: the text read back carries none.
    EXPECT_EQ(again, time);

    COvvTime unchanged;
    EXPECT_EQ(unchanged.ConvertToString(nullptr, false), kOvvInvalid);

    // Only the digits count, whatever stands between them.
    ASSERT_EQ(again.Initialize(Utf8("2010\xE5\xB9\xB4"
                                    "07\xE6\x9C\x88"
                                    "15\xE6\x97\xA5")),
              kOvvSuccess);
    EXPECT_EQ(Text(again, true), "2010/07/15");
}

TEST_F(COvvTimeTest, ComponentsAndBrokenDownTime) {
    COvvTime time;
    ASSERT_EQ(time.Initialize(2010, 12, 31, 23, 59, 59, 0), kOvvSuccess);
    // The milliseconds start at 77 so that the expected 0 proves that GetTime wrote them.
    unsigned int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 77;
    EXPECT_EQ(time.GetTime(&y, &mo, &d, &h, &mi, &s, &ms), kOvvSuccess);
    EXPECT_EQ((std::vector<unsigned int>{y, mo, d, h, mi, s, ms}),
              (std::vector<unsigned int>{2010, 12, 31, 23, 59, 59, 0}));
    EXPECT_EQ(time.GetTime(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), kOvvSuccess);

    const struct tm local = time.GetLocalTm();
    EXPECT_EQ(local.tm_year, 110);
    EXPECT_EQ(local.tm_mon, 11);
    EXPECT_EQ(local.tm_mday, 31);
    EXPECT_EQ(local.tm_yday, 364);
    EXPECT_EQ(local.tm_wday, 5);
    EXPECT_EQ(local.tm_isdst, 0);
    char stamp[20];
    EXPECT_EQ(strftime(stamp, sizeof stamp, "%Y:%m:%d %H:%M:%S", &local), 19u);
    EXPECT_STREQ(stamp, "2010:12:31 23:59:59");

    const struct {
        // Dates that do not exist are refused, not rolled over as mktime would do with April 31.
        // The last year does not fit a signed int and must not wrap into a valid one.
        unsigned int y, mo, d, h, mi, s;
    } invalid[] = {{0, 1, 1, 0, 0, 0},          {2010, 0, 1, 0, 0, 0}, {2010, 13, 1, 0, 0, 0},
                   {2010, 4, 31, 0, 0, 0},      {2010, 1, 0, 0, 0, 0}, {1900, 1, 1, 0, 0, 0},
                   {4000000000u, 1, 1, 0, 0, 0}};
    for (const auto& c : invalid) {
        COvvTime unchanged(5ULL << 16);
        EXPECT_EQ(unchanged.Initialize(c.y, c.mo, c.d, c.h, c.mi, c.s, 0), kOvvInvalid)
            << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_EQ(static_cast<unsigned long long>(unchanged), 5ULL << 16);
    }
}

TEST_F(COvvTimeTest, ValueFormsAndOrdering) {
    COvvTime empty;
    EXPECT_TRUE(empty.IsEmpty());
    COvvTime now;
    now.GetCurrentTime();
    EXPECT_FALSE(now.IsEmpty());
    EXPECT_GT(now, COvvTime(Seconds1904(2020, 1, 1, 0, 0, 0) << 16));

    const COvvTime number(0x0000000100000000ULL);
    const UTCDateTime record = number.GetUTCTime();
    // The packed fields are copied first because the test macros take references, which cannot
    // bind to packed members.
    const unsigned int highField = record.highSeconds, lowField = record.lowSeconds,
                       fraction = record.fraction;  // packed fields
    EXPECT_EQ(highField, 0u);
    EXPECT_EQ(lowField, 0x00010000u);
    EXPECT_EQ(fraction, 0u);
    EXPECT_EQ(static_cast<unsigned long long>(COvvTime(record)), 0x0000000100000000ULL);

    // The two differ just in the fraction: equality sees it, while the ordering compares whole
    // seconds, so a and b are unequal yet neither is less.
    const COvvTime a(0x10ULL << 16 | 1), b(0x10ULL << 16 | 2);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(a > b);
    EXPECT_TRUE(a <= b);
    EXPECT_TRUE(a >= b);

    // These are 0x100000000 and 0xFFFFFFFF seconds, one second apart; comparing the low words
    // first would order them wrongly.
    const COvvTime high(1ULL << 48), low(0xFFFFFFFFULL << 16);
    EXPECT_TRUE(low < high);

    COvvTime inPlace;
    // The conversion points into the object itself, so a write through it changes the value.
    static_cast<UTCDateTime*>(inPlace)->lowSeconds = 7;
    EXPECT_EQ(static_cast<unsigned long long>(inPlace), 7ULL << 16);
}

}  // namespace
