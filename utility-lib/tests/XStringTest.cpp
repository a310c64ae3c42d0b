/*
 * Checks string handling in four areas: looking up localized texts, converting text to and from
 * files and buffers, analysing and converting values, and editing strings in place. The
 * localization tests open a small bundle which the fixture writes to disk, with the language fixed
 * through the environment. The others mostly call free functions and compare results, with
 * non-ASCII samples where bytes, characters and UTF-16 units differ. Optional inputs are passed as
 * pointers, and the tests record what a null one means in each call.
 */
#include "Borrin/XString.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "FileText.h"
#include "TempFolder.h"

namespace borrin {
namespace {

namespace fs = std::filesystem;

// A bundle with two tables in English.
class XStringLocalizationTest : public testing::Test {
protected:
    void SetUp() override {
        folder.file("Tool.app/Contents/Info.plist",
                    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                    "<string>com.orvel.tool</string></dict></plist>");
        folder.file("Tool.app/Contents/Resources/en.lproj/First.strings", "\"a\" = \"A first\";\n");
        folder.file("Tool.app/Contents/Resources/en.lproj/Second.strings",
                    "\"a\" = \"A second\";\n\"b\" = \"B\";\n");
        folder.file("Tool.app/Contents/Resources/en.lproj/Localizable.strings", "\"key\" = \"Value\";\n");
        // Selects the en.lproj tables whatever the language of the machine. It is set before the
        // bundle is opened and removed again in TearDown.
        setenv("LANGUAGE", "en", 1);
        bundle = orvel::Bundle::open(folder / "Tool.app");
        ASSERT_TRUE(bundle);
    }
    void TearDown() override { unsetenv("LANGUAGE"); }
    orvel::test::TempFolder folder{"borrin-localize"};
    // Optional because the bundle can only be opened after SetUp has written its files.
    std::optional<orvel::Bundle> bundle;
};

TEST_F(XStringLocalizationTest, TablesAreSearchedInOrderWithTheFallbackLast) {
    using namespace XStringLocalization;
    const std::vector<std::string> both{"First", "Second"};
    const std::string fallback = "fallback";
    EXPECT_EQ(localizeValueTables("b", &*bundle, &fallback, both), "B") << "only the second table has b";
    // Both tables have this key, so the order of the list decides.
    EXPECT_EQ(localizeValueTables("a", &*bundle, &fallback, both), "A first");
    EXPECT_EQ(localizeValueTables("zz", &*bundle, &fallback, both), "fallback");
    // Without a fallback this call gives an empty string for an unknown key, while
    // localizeTableValue below gives the key itself.
    EXPECT_EQ(localizeValueTables("zz", &*bundle, nullptr, both), "");
    // A null table name means the Localizable table.
    EXPECT_EQ(localizeTableValue("key", &*bundle, nullptr, nullptr), "Value");
    EXPECT_EQ(localizeTableValue("zz", &*bundle, nullptr, nullptr), "zz");
    EXPECT_EQ(localize("not in any bundle"), "not in any bundle");
}

TEST(XStringText, TextFilesRoundTripInTheirEncoding) {
    orvel::test::TempFolder folder{"borrin-text"};
    const std::string path = (folder / "log.txt").string();
    const std::string text = "Gr\xc3\xbc\xc3\x9f\n";
    for (const bool atomically : {false, true}) {
        ASSERT_TRUE(XStringText::writeAsTextFile(text, &path, kCFStringEncodingMacRoman, false, atomically));
        // The two non-ASCII letters take two bytes each in UTF-8 and one each in MacRoman, so the
        // file has 5 bytes where the string has 7.
        EXPECT_EQ(orvel::test::fileText(path), "Gr\x9f\xa7\n");
        EXPECT_EQ(XStringText::stringWithTextFile(&path, kCFStringEncodingMacRoman), text);
    }
    const std::string japanese = "\xe6\x97\xa5";
    // MacRoman has no such character. With the fourth argument false the writing fails, and with
    // true a question mark takes its place.
    EXPECT_FALSE(XStringText::writeAsTextFile(japanese, &path, kCFStringEncodingMacRoman, false, false));
    EXPECT_TRUE(XStringText::writeAsTextFile(japanese, &path, kCFStringEncodingMacRoman, true, false));
    EXPECT_EQ(orvel::test::fileText(path), "?");
    EXPECT_FALSE(XStringText::writeAsTextFile(text, nullptr, kCFStringEncodingUTF8, false, false));
    const std::string missing = (folder / "missing").string();
    EXPECT_FALSE(XStringText::stringWithTextFile(&missing, kCFStringEncodingUTF8));
    // A link at the path is not written through.
    const auto victim = folder.file("victim", "keep");
    fs::create_symlink(victim, folder / "link");
    const std::string link = (folder / "link").string();
    EXPECT_FALSE(XStringText::writeAsTextFile(text, &link, kCFStringEncodingUTF8, false, false));
    EXPECT_EQ(orvel::test::fileText(victim), "keep");
}

TEST(XStringText, BuffersNeverOverrun) {
    const std::string text = "ab\xc3\xa9";  // abé: 4 bytes
    char buffer[8];
    std::memset(buffer, 'X', sizeof buffer);
    // Four bytes of text and the terminator fill the given size of 5 exactly.
    EXPECT_TRUE(XStringText::getUTF8StringMaxLength(text, buffer, 5));
    EXPECT_STREQ(buffer, text.c_str());
    std::memset(buffer, 'X', sizeof buffer);
    // A size of 4 leaves room for 3 bytes besides the terminator. The third would be half of the
    // last letter, so the text ends after 2, and the byte beyond the given size keeps its X.
    EXPECT_FALSE(XStringText::getUTF8StringMaxLength(text, buffer, 4));
    EXPECT_STREQ(buffer, "ab") << "the cut never splits a character";
    EXPECT_EQ(buffer[4], 'X');
    std::memset(buffer, 'X', sizeof buffer);
    // This variant writes no terminator: both bytes go to text, and the X behind them stays.
    EXPECT_FALSE(XStringText::memmoveUTF8StringMaxLength(text, buffer, 2));
    EXPECT_EQ(std::string(buffer, 3), "abX");
    EXPECT_TRUE(XStringText::memmoveUTF8StringMaxLength(text, buffer, 8));
    EXPECT_EQ(XStringText::UTF8Length(text), 4u);
    EXPECT_EQ(XStringText::stringWithUTF8StringLength("abc", 2), "ab");
    // The byte c3 only begins a two-byte character, so on its own it is not valid UTF-8 and gives
    // no string.
    EXPECT_FALSE(XStringText::stringWithUTF8StringLength("\xc3", 1));
    // The caller owns the returned memory and must release it with free, not delete. The same
    // holds for allocUTF8String below.
    std::unique_ptr<char16_t, decltype(&std::free)> units(XStringText::allocCharacters(text), &std::free);
    // The accented letter is a single UTF-16 unit, so it sits at index 2 and the terminator at 3,
    // although the text has 4 bytes in UTF-8.
    EXPECT_EQ(units.get()[2], u'\u00e9');
    EXPECT_EQ(units.get()[3], 0);
    std::unique_ptr<char, decltype(&std::free)> copy(XStringText::allocUTF8String(text), &std::free);
    EXPECT_STREQ(copy.get(), text.c_str());
}

TEST(XStringText, EncodingsByNameAndCLibraryCalls) {
    const auto names = XStringText::availableStringEncodingLocalizedNames();
    ASSERT_EQ(names.size(), CFStringGetListOfAvailableEncodingEntries().size());
    const std::string sjis = "Japanese (Shift JIS)", unknown = "Klingon";
    EXPECT_EQ(XStringText::stringEncodingForLocalizedName(&sjis), kCFStringEncodingShiftJIS);
    EXPECT_EQ(XStringText::stringEncodingForLocalizedName(&unknown), 0u);
    // A null value is refused with -1 and is not taken as a wish to remove the variable.
    EXPECT_EQ(XStringText::setenvOverwrite("BORRIN_TEST_VARIABLE", nullptr, true), -1);
    EXPECT_EQ(XStringText::setenvOverwrite("BORRIN_TEST_VARIABLE", "1", true), 0);
    EXPECT_STREQ(getenv("BORRIN_TEST_VARIABLE"), "1");
    unsetenv("BORRIN_TEST_VARIABLE");
    int a = 0, b = 0;
    EXPECT_EQ(XStringText::sscanf("12 34", "%d %d", &a, &b), 2);
    EXPECT_EQ(a + b, 46);
    EXPECT_EQ(XStringText::system("exit 0"), 0);
    orvel::test::TempFolder folder{"borrin-url"};
    const auto file = folder.file("contents", "abc");
    EXPECT_EQ(XStringText::URLContents("file://" + file.string()), (orvel::Data{'a', 'b', 'c'}));
    EXPECT_EQ(XStringText::URLContents(file.string()), (orvel::Data{'a', 'b', 'c'}));
    EXPECT_FALSE(XStringText::URLContents("gopher://127.0.0.1/x")) << "only file, http and https";
    EXPECT_FALSE(XStringText::URLContents((folder / "missing").string()));
}

TEST(XStringValues, AnalysisTable) {
    using namespace XStringValueAnalyze;
    // A carriage return followed by a line feed is one break, not two. The break at the end opens
    // a last, empty line.
    EXPECT_EQ(lines("a\r\nb\rc\n"), (std::vector<std::string>{"a", "b", "c", ""}));
    const std::string bc = "bc", none = "zz", bigBC = "BC";
    EXPECT_EQ(offsetAfterString("abcabc", &bc), 3u);
    // The accented letter is one unit and the match two, so the offset after it is 3, where a
    // count of bytes would give 4.
    EXPECT_EQ(offsetAfterString("\xc3\xa9"
                                "bc",
                                &bc),
              3u)
        << "UTF-16 units, not bytes";
    EXPECT_EQ(offsetAfterString("abc", &none), kNotFound32);
    EXPECT_EQ(offsetAfterString("abc", nullptr), kNotFound32);
    // Searching from the end finds the second match, at 4 to 6, and the offset is still the one
    // after it.
    EXPECT_EQ(offsetAfterString("abcabc", &bigBC, NSCaseInsensitiveSearch | NSBackwardsSearch), 6u);
    EXPECT_TRUE(contains("abc", &bigBC, NSCaseInsensitiveSearch));
    EXPECT_FALSE(contains("abc", &bigBC));
    const std::string equals = "=";
    // The split is made at the first equals sign, so a later one stays part of the value.
    EXPECT_EQ(substringAfterString("key=value=x", &equals, 0), "value=x");
    EXPECT_FALSE(substringAfterString("abc", &none, 0));
    std::string front = "unset", back = "unset";
    // Index 9 lies beyond the 6 characters, and both outputs keep what they held.
    devideAtIndex("abcdef", 9, &front, &back);
    EXPECT_EQ(front, "unset");
    devideAtIndex("abcdef", 2, &front, &back);
    EXPECT_EQ(front + "|" + back, "ab|cdef");
    // An empty string holds no character that could fail the test, so the answer is true. A null
    // test function gives false.
    EXPECT_TRUE(allChracterIs("", [](int c) { return std::isdigit(c); }));
    EXPECT_FALSE(allChracterIs("12a", [](int c) { return std::isdigit(c); }));
    EXPECT_FALSE(allChracterIs("12", nullptr));
    EXPECT_EQ(chractersFilteredString("a1b2", [](int c) { return std::isdigit(c); }), "12");
}

TEST(XStringValues, ConversionTable) {
    using namespace XStringValueConvert;
    // Two digits make a byte, and the odd third one is dropped. A character that is no hexadecimal
    // digit makes the whole conversion fail instead.
    EXPECT_EQ(dataFromHexadecimalString("0aF"), (orvel::Data{0x0a}));
    EXPECT_EQ(dataFromHexadecimalString(""), orvel::Data{});
    EXPECT_FALSE(dataFromHexadecimalString("0g"));
    // Everything before the first digit is skipped and reading stops at the next non-digit, which
    // gives 12 and no fraction.
    EXPECT_EQ(intNumber("ab12.5"), orvel::Value(12));
    EXPECT_EQ(intNumber("-7"), orvel::Value(7)) << "a sign is not read";
    EXPECT_EQ(intNumber("none"), orvel::Value(0));
    // A number too large for a signed 32-bit integer is held at its maximum and does not wrap
    // around.
    EXPECT_EQ(intNumber("99999999999999"), orvel::Value(2147483647));
    EXPECT_EQ(osType("APPL"), 0x4150504Cu);
    EXPECT_EQ(osType("ABC"), 0u);
    // These are four characters, the right number for a type, but none of them can be written in
    // MacRoman.
    EXPECT_EQ(osType("\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5"), 0u) << "no MacRoman bytes";
    EXPECT_EQ(OSTypeNumber("APPL"), orvel::Value(0x4150504Cu));
    EXPECT_EQ(stringWithOSType(0x4150504C), "APPL");
    // Zero is what osType returns for a string that is no type, so it has no text form either.
    EXPECT_FALSE(stringWithOSType(0));
    EXPECT_TRUE(isEqualToOSType("APPL", 0x4150504C));
    EXPECT_FALSE(isEqualToOSType("APPX", 0x4150504C));
    // One length byte and room for 5 characters. The three letters of the first text fit, and the
    // 11 of the long one do not.
    unsigned char pascal[6];
    EXPECT_TRUE(getPascalString("Gr\xc3\xbc", pascal, sizeof pascal, kCFStringEncodingMacRoman));
    EXPECT_EQ(pascal[0], 3);
    EXPECT_EQ(stringWithPascalString(pascal, kCFStringEncodingMacRoman), "Gr\xc3\xbc");
    EXPECT_FALSE(getPascalString("toolongtext", pascal, sizeof pascal, kCFStringEncodingMacRoman));
    // Callers have to be ready for null here and copy with getPascalString instead.
    EXPECT_EQ(pascalStringPtr("x", kCFStringEncodingMacRoman), nullptr);
}

TEST(XStringValues, EditingTable) {
    using namespace XStringValueEdit;
    std::string text = "aaa";
    const std::string aa = "aa", b = "b";
    // The search runs from the end: the match at index 1 is replaced, and the single a left before
    // it cannot match again. Going forward would have given ba.
    EXPECT_EQ(findAndReplaceAll(text, &aa, &b), 1u);
    EXPECT_EQ(text, "ab") << "the last occurrence is replaced first";
    text = "xax";
    const std::string x = "x", xx = "xx";
    // Each x becomes two, and still only the 2 original ones are counted.
    EXPECT_EQ(findAndReplaceAll(text, &x, &xx), 2u);
    EXPECT_EQ(text, "xxaxx") << "inserted text is never searched again";
    EXPECT_EQ(findAndReplaceAll(text, nullptr, &x), 0u);
    const std::string fill = "xy";
    text = "abc";
    // Four characters are missing, so the fill string is used twice. A shorter length cuts the
    // text, and a null fill string means spaces.
    setLengthWithFillString(text, 7, &fill);
    EXPECT_EQ(text, "abcxyxy");
    setLengthWithFillString(text, 2, &fill);
    EXPECT_EQ(text, "ab");
    setLengthWithFillString(text, 4, nullptr);
    EXPECT_EQ(text, "ab  ");
    text = "prefix-body-suffix";
    const std::string prefix = "prefix-", suffix = "-suffix", dash = "-";
    EXPECT_TRUE(deleteIfStartWith(text, &prefix));
    EXPECT_TRUE(deleteIfEndWith(text, &suffix));
    EXPECT_FALSE(deleteIfEndWith(text, &suffix));
    EXPECT_EQ(text, "body");
    text = "k-v-w";
    // Returns the part before the first dash and leaves the part after it in the string, so the
    // dash itself is in neither.
    EXPECT_EQ(deleteToSubstring(text, &dash), "k");
    EXPECT_EQ(text, "v-w");
    EXPECT_FALSE(deleteToSubstring(text, &prefix));
    // The function returns nonzero for the characters to keep, so only the dash is removed.
    EXPECT_TRUE(filterChracters(text, [](int c) { return c != '-' ? 1 : 0; }));
    EXPECT_EQ(text, "vw");
    // Null leaves the text alone and does not clear it. Clearing is done by empty.
    setUTF8String(text, nullptr);
    EXPECT_EQ(text, "vw");
    setUTF8String(text, "new");
    empty(text);
    EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace borrin
