/*
 * Checks the date, text, pause and folder helpers, mostly by running tables of inputs against
 * exact results. The date tests that local time could sway use the InBerlin fixture, which changes
 * TZ for the whole process and puts it back afterwards. There a result that leaned on the local
 * zone would be off by one hour in winter or two in summer. Instants are seconds since 1970 in
 * GMT, and a text that cannot be read gives an empty optional.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "Quillon/QNFoundationExtend.h"
#include "TempFolder.h"

namespace qn {
namespace {

// The expected parts stand in the order year, month, day, hour, minute, second, offset from GMT in
// seconds.
struct W3CCase {
    const char* text;
    W3CDTFComponents expected;
};

TEST(W3CDate, ReadsEachPartTheTextReaches) {
    // An absent month or day reads as 1 and an absent time or zone as 0, so "2013" is the first
    // midnight of that year. The offset carries its sign through hours and minutes: -05:30 is -(5
    // * 3600 + 30 * 60) = -19800. A lone digit counts as units, so "+09:3" is nine hours and three
    // minutes, 32400 + 180. Empty text falls back to the year 2009.
    const W3CCase cases[] = {
        {"2013-05-01T10:20:30+09:00", {2013, 5, 1, 10, 20, 30, 32400}},
        {"2013-05-01T10:20:30Z", {2013, 5, 1, 10, 20, 30, 0}},
        {"2013-05-01T10:20:30-05:30", {2013, 5, 1, 10, 20, 30, -19800}},
        {"2013", {2013, 1, 1, 0, 0, 0, 0}},
        {"2013-07", {2013, 7, 1, 0, 0, 0, 0}},
        {"2013-07-09", {2013, 7, 9, 0, 0, 0, 0}},
        {"2013-07-09T08:07", {2013, 7, 9, 8, 7, 0, 0}},
        {"2013-07-09T08:07+01:00", {2013, 7, 9, 8, 7, 0, 3600}},
        // Parts cut short read their missing digits as 0, never past the end of the text.
        {"2013-07-09T08:07:3", {2013, 7, 9, 8, 7, 3, 0}},
        {"2013-07-09T08:07:", {2013, 7, 9, 8, 7, 0, 0}},
        {"2013-07-09T08:07:30+0", {2013, 7, 9, 8, 7, 30, 0}},
        {"2013-07-09T08:07:30+09", {2013, 7, 9, 8, 7, 30, 32400}},
        {"2013-07-09T08:07:30+09:3", {2013, 7, 9, 8, 7, 30, 32400 + 180}},
        {"2013-07-09T08:07:30-", {2013, 7, 9, 8, 7, 30, 0}},
        {"", {2009, 1, 1, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const W3CDTFComponents got = GetW3CDTFComponents(c.text);
        EXPECT_EQ(got.year, c.expected.year) << c.text;
        EXPECT_EQ(got.month, c.expected.month) << c.text;
        EXPECT_EQ(got.day, c.expected.day) << c.text;
        EXPECT_EQ(got.hour, c.expected.hour) << c.text;
        EXPECT_EQ(got.minute, c.expected.minute) << c.text;
        EXPECT_EQ(got.second, c.expected.second) << c.text;
        EXPECT_EQ(got.secondsFromGMT, c.expected.secondsFromGMT) << c.text;
    }
}

// Sets TZ to a zone with daylight saving for the test, so nothing may depend on the local zone.
class InBerlin : public ::testing::Test {
protected:
    // The old value is copied, because the pointer getenv returns may not survive the setenv that
    // follows. tzset makes the C library take up the new zone at once.
    InBerlin() {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    ~InBerlin() override {
        // A TZ that was not set is removed again, not set to empty text, which the C library would
        // not treat as the same thing.
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // Empty when TZ was not set before the test.
    std::optional<std::string> old_;
};

TEST_F(InBerlin, W3CDatesAreInstantsWhateverTheLocalZone) {
    // 2013-05-01T10:20:30+09:00 is 01:20:30 GMT.
    EXPECT_EQ(QNDateWithW3CDTFString("2013-05-01T10:20:30+09:00"), 1367371230.0);
    EXPECT_EQ(QNDateWithW3CDTFString("2013-05-01T01:20:30Z"), 1367371230.0);
    // A date alone means midnight GMT: 1358208000 is exactly 15720 days of 86400 seconds. Midnight
    // in Berlin would be 3600 less.
    EXPECT_EQ(QNDateWithW3CDTFString("2013-01-15"), 1358208000.0);
    for (const char* bad :
         {"2013-13-01", "2013-00-01", "2013-05-32T00:00", "2013-05-01T10:99", "abcd-ef-gh"}) {
        // Parts out of range are refused instead of rolling over, so month 13 does not become
        // January of the next year. Text without digits is refused as well.
        EXPECT_FALSE(QNDateWithW3CDTFString(bad)) << bad;
    }
}

TEST_F(InBerlin, CalendarDatesShowTheSystemZoneOfTheirTime) {
    struct Case {
        const char* text;
        std::optional<double> instant;
        int secondsFromGMT;
    };
    // The offset expected is Berlin's at that instant, not the one in the text: the first case is
    // written with +09:00 (32400) but shows 7200. The winter date shows 3600.
    const Case cases[] = {
        {"2013-05-01T10:20:30+09:00", 1367371230.0, 7200},  // summer time
        {"2013-01-15", 1358208000.0, 3600},
        {"2013-13-01", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const auto date = CalendarDateWithW3CDTFString(c.text);
        // This must be an ASSERT, since the checks below dereference both optionals. When both are
        // empty the case is done.
        ASSERT_EQ(date.has_value(), c.instant.has_value()) << c.text;
        if (!date) continue;
        EXPECT_EQ(date->unixSeconds, *c.instant) << c.text;
        EXPECT_EQ(date->secondsFromGMT, c.secondsFromGMT) << c.text;
    }
    // Bounded by the same clock: time() reads the kernel's coarse clock, which can lag behind.
    const auto unixNow = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    const double before = unixNow();
    const QNCalendarDate now = CurrentGMTCalendarDate();
    EXPECT_EQ(now.secondsFromGMT, 0);
    // The current time is not known in advance, so it is held between a reading taken before the
    // call and one taken after it.
    EXPECT_GE(now.unixSeconds, before);
    EXPECT_LE(now.unixSeconds, unixNow());
}

TEST_F(InBerlin, RFC1123IsEnglishGMTInSummerAndWinter) {
    EXPECT_EQ(DescriptionWithRFC1123Format(1367371230.0), "Wed, 01 May 2013 01:20:30 GMT");
    EXPECT_EQ(DescriptionWithRFC1123Format(1358208000.0), "Tue, 15 Jan 2013 00:00:00 GMT");
    EXPECT_EQ(DateWithRFC1123String("Wed, 01 May 2013 01:20:30 GMT"), 1367371230.0);
    // The whole text has to fit the pattern: another zone than GMT, an unknown month, day 41 and a
    // single character after GMT each make it fail.
    for (const char* bad : {"", "Wed, 01 May 2013 01:20:30 CET", "Wed, 01 Foo 2013 01:20:30 GMT",
                            "Wed, 41 May 2013 01:20:30 GMT", "Wed, 01 May 2013 01:20:30 GMTX"}) {
        EXPECT_FALSE(DateWithRFC1123String(bad)) << bad;
    }
    // In a named zone and locale the same pattern carries the zone's time.
    const std::string berlin = DescriptionWithRFC1123Format(1367371230.0, "Europe/Berlin", "en_US");
    // Berlin is two hours ahead on this day, so 01:20:30 GMT shows as 03:20:30. Only the time is
    // looked for; the rest of the text is left open.
    EXPECT_NE(berlin.find("03:20:30"), std::string::npos) << berlin;
}

TEST_F(InBerlin, OneStyleForDateAndTime) {
    EXPECT_EQ(FormattedDateTimeString(1367371230.0, DateStyle::Short),
              FormattedDateString(1367371230.0, DateStyle::Short, DateStyle::Short));
    // "3:20" is also part of "03:20", so the check holds whether or not the hour is padded.
    EXPECT_NE(FormattedDateTimeString(1367371230.0, DateStyle::Short).find("3:20"), std::string::npos);
    // Neither a date nor a time is no text (ICU alone would make up a pattern).
    EXPECT_EQ(FormattedDateTimeString(1367371230.0, DateStyle::None), "");
}

TEST(TextCompare, FinderOrder) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // The results are exactly -1 or 0 here, not just a sign. Digit runs compare by value, so 9
    // comes before 10. Case, full-width letters and composed or decomposed accents make no
    // difference, but a hyphen counts: "a-b" comes before "ab".
    const Case cases[] = {
        {"File 9", "File 10", -1}, {"file", "FILE", 0}, {"ｆｉｌｅ", "file", 0},
        {"e\u0301", "\u00e9", 0},  {"a-b", "ab", -1},   {"Notice 2", "notice 10", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(CompareLikeFinder(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST(TextCompare, VersionsCompareNumerically) {
    EXPECT_LT(CompareNumericCaseInsensitive("1.9", "1.10"), 0);
    EXPECT_GT(CompareNumericCaseInsensitive("1.10", "1.9"), 0);
    // Number runs compare by value, so 02 equals 2, and the case of the V does not matter.
    EXPECT_EQ(CompareNumericCaseInsensitive("V1.02", "v1.2"), 0);
    // A version that runs out first is the lower one.
    EXPECT_LT(CompareNumericCaseInsensitive("1.0", "1.0.1"), 0);
    EXPECT_TRUE(IsEqualToStringCaseInsensitive("Firmware", "FIRMWARE"));
    EXPECT_FALSE(IsEqualToStringCaseInsensitive("Firmware", "Firmwar"));
    EXPECT_EQ(QNComparisonResultReverse(0), 0);
    // The reverse is brought down to -1, 0 or 1, whatever the size of the argument: -5 gives 1,
    // not 5.
    EXPECT_EQ(QNComparisonResultReverse(-5), 1);
    EXPECT_EQ(QNComparisonResultReverse(3), -1);
    EXPECT_TRUE(QNSizeIsSmallerThan({1, 1}, {2, 1}));
    EXPECT_FALSE(QNSizeIsSmallerThan({2, 2}, {2, 2}));
    // Area does not decide: 3 by 1 covers less than 2 by 5, yet its first side is longer, so it is
    // not smaller.
    EXPECT_FALSE(QNSizeIsSmallerThan({3, 1}, {2, 5}));
}

TEST(TextBytes, PercentEscapesAndProductCodes) {
    // An escape that is already valid stays, so %20 is not escaped twice. In "%zz" no hex digits
    // follow, so its percent sign is taken literally and becomes %25.
    EXPECT_EQ(PercentEscapedString("a b%20c%zz"), "a%20b%20c%25zz");
    // The second argument names further characters to escape, here the slash, the brackets and the
    // semicolon. The blank is escaped without being named.
    EXPECT_EQ(AddPercentEscapes("Orvel/2 (x;y)", "!*'();:@&=+$,/?%#[]"), "Orvel%2F2%20%28x%3By%29");
    // Each byte of the UTF-8 text is escaped by itself, so one letter of two bytes gives two
    // escapes.
    EXPECT_EQ(AddPercentEscapes("\xc3\xa4"), "%C3%A4");
    // The code is a run of bytes without a closing null, so the length goes with it. Reading stops
    // at the first blank, which drops the x here, and after four bytes, so six bytes "ASIAXY" give
    // "ASIA".
    const char eu[4] = {'E', 'U', ' ', 'x'};
    EXPECT_EQ(StringWithPIType(eu, 4), "EU");
    const char full[6] = {'A', 'S', 'I', 'A', 'X', 'Y'};
    EXPECT_EQ(StringWithPIType(full, 6), "ASIA");
    EXPECT_EQ(StringWithPIType(nullptr, 4), "");
}

TEST(TextReplace, EveryOccurrenceFoundTheWayAskedInsideTheRange) {
    struct Case {
        const char* text;
        const char* target;
        const char* replacement;
        QNSearchOption option;
        std::optional<QNTextRange> range;
        std::optional<std::string> expected;
    };
    const auto literal = QNSearchOption::Literal, anyCase = QNSearchOption::CaseInsensitive;
    // A range is a start and a length. {2, 3} in "x.x.x" leaves out the dot at 1 and takes in the
    // one at 3, giving "x.x/x". A start at the very end with length 0 is valid, but a range that
    // reaches past the end gives no result at all. With {1, SIZE_MAX} start plus length wraps
    // round to 0, so a bounds check that simply added them would let it through. Replaced text is
    // not searched again, or "-" to "--" would never finish.
    const Case cases[] = {
        {"a-b-c", "-", "--", literal, {}, "a--b--c"},
        {"aaaa", "aa", "b", literal, {}, "bb"},  // from the start, no overlaps
        {"Eu eu EU", "eu", "EU", literal, {}, "Eu EU EU"},
        {"Eu eu EU", "eu", "xx", anyCase, {}, "xx xx xx"},
        {"Straße STRASSE", "straße", "x", anyCase, {}, "x STRASSE"},  // simple folding: ß is no "ss"
        {"\u00c4rger \u00e4rger", "\u00e4", "ae", anyCase, {}, "aerger aerger"},
        {"%s %@ %n", "%", "%%", literal, {}, "%%s %%@ %%n"},
        {"abc", "", "x", literal, {}, "abc"},  // an empty target replaces nothing
        {"abcabc", "abc", "", literal, {}, ""},
        {"x.x.x", ".", "/", literal, QNTextRange{2, 3}, "x.x/x"},
        {"x.x.x", ".", "/", literal, QNTextRange{5, 0}, "x.x.x"},
        {"aXa", "xa", "!", anyCase, QNTextRange{0, 2}, "aXa"},  // a match must end inside the range
        {"x.x.x", ".", "/", literal, QNTextRange{4, 2}, std::nullopt},
        {"x.x.x", ".", "/", literal, QNTextRange{6, 0}, std::nullopt},
        {"x", ".", "/", literal, QNTextRange{1, SIZE_MAX}, std::nullopt},
        {"a\xff\xfe!", "\xfe", "-", anyCase, {}, "a\xff-!"},  // malformed bytes match only themselves
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringReplaceOccurrencesOfString(c.text, c.target, c.replacement, c.option, c.range),
                  c.expected)
            << c.text << " / " << c.target;
    }
    // Without an option and a range the whole text is searched, and the dot is a plain character,
    // not a pattern.
    EXPECT_EQ(StringReplaceOccurrencesOfString("1.9.9", ".", "_"), "1_9_9");
}

TEST(SleepSinceNow, WaitsAtLeastThatLongAndNotAtAllForNothing) {
    // The steady clock is used because the system clock can be set while the test sleeps. Only a
    // lower bound is checked, as a thread may wake late.
    const auto start = std::chrono::steady_clock::now();
    SleepSinceNow(0.02);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    // These return at once; were any taken for a long pause the test would not end.
    for (const double nothing : {0.0, -1.0, -1e300, std::nan("")}) SleepSinceNow(nothing);
}

TEST(Folders, MadeWithTheGivenModeAndRefusedThroughAFile) {
    orvel::test::TempFolder folder("quillon-folders");
    // With a usual mask of 022 a folder asked for with 0777 would also end up as 0755. A mask of 0
    // shows the mode the function itself asks for.
    const mode_t old = ::umask(0);
    const auto deep = folder.path() / "a" / "b" / "c";
    EXPECT_TRUE(CreateAllDirectoryPath(deep));
    struct stat info {};
    ASSERT_EQ(::stat((folder.path() / "a").c_str(), &info), 0);
    // The parents made on the way get the same mode as the last folder, so both ends of the path
    // are looked at.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    ASSERT_EQ(::stat(deep.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    ::umask(old);
    // A path that already exists counts as success.
    EXPECT_TRUE(CreateAllDirectoryPath(deep));
    std::ofstream(folder.path() / "file") << "x";
    // A plain file in the middle of the path cannot hold a folder, so the call fails. The empty
    // path below is refused too.
    EXPECT_FALSE(CreateAllDirectoryPath(folder.path() / "file" / "below"));
    EXPECT_FALSE(CreateAllDirectoryPath({}));
    EXPECT_TRUE(FileModificationRFC1123DateAtPath(folder.path() / "file"));
    EXPECT_FALSE(FileModificationRFC1123DateAtPath(folder.path() / "none"));
}

}  // namespace
}  // namespace qn
