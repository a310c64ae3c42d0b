/*
 * Checks how UTF-8 text becomes C strings, Pascal strings and UTF-16 units in many encodings, and
 * what happens when a buffer is too small or a character has no counterpart. Functions with Alloc
 * in their name return malloc blocks, which the tests hold in Block, while those with Get write
 * into the caller's buffer. Expected bytes are literals, the output of EncodeText or that of the
 * iconv program. The last tests cover shell commands, value comparison and range arithmetic.
 */
#include "Borrin/CFString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "FileText.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "TextEncodings.h"

namespace borrin {
namespace {

// The default deleter of unique_ptr would use delete, which is undefined for memory from malloc.
struct Freed {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Block = std::unique_ptr<T, Freed>;

TEST(CFStringConversion, TheConvertedTextNeverFillsItsLastByte) {
    const std::string text = "Gr\xc3\xbc\xc3\x9f";  // Grüß: 4 units
    std::uint64_t read = 0, written = 0;
    // Starts at a value other than noErr, so the check below proves that the call set it.
    OSStatus status = 1;
    // The 1 is the room in bytes for each UTF-16 unit, so 4 units get 4 * 1 + 1 = 5 bytes, the
    // last for the zero. The count read is in bytes of UTF-16, 4 * 2 = 8, and the count written
    // leaves the zero out.
    Block<char> latin(
        CFStringAllocTECConvertedText(&text, kCFStringEncodingISOLatin1, 1, &read, &written, &status));
    ASSERT_TRUE(latin);
    EXPECT_STREQ(latin.get(), "Gr\xfc\xdf");
    EXPECT_EQ(read, 8u);
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(status, noErr);

    // Four units of UTF-8 in 1 byte each: the buffer of 5 holds 4 bytes and its zero.
    Block<char> cut(
        CFStringAllocTECConvertedText(&text, kCFStringEncodingUTF8, 1, nullptr, &written, &status));
    ASSERT_TRUE(cut);
    EXPECT_EQ(status, kTECOutputBufferFullStatus);
    EXPECT_EQ(std::strlen(cut.get()), written);
    EXPECT_LE(written, 4u);

    // ASCII has no ü, so the conversion stops there and what came before it stays.
    Block<char> unmappable(
        CFStringAllocTECConvertedText(&text, kCFStringEncodingASCII, 0, nullptr, &written, &status));
    ASSERT_TRUE(unmappable) << "the buffer comes back even when the conversion fails";
    EXPECT_STREQ(unmappable.get(), "Gr");
    EXPECT_EQ(status, kTextUndefinedElementErr);
    EXPECT_EQ(CFStringAllocTECConvertedText(nullptr, kCFStringEncodingUTF8, 0, nullptr, nullptr, nullptr),
              nullptr);
}

TEST(CFStringConversion, PascalStringsHoldAtMost255Bytes) {
    const std::string longText(300, 'x');
    // The first byte holds the length and can count to 255 at most, so the 300 letters are cut to
    // 255.
    Block<unsigned char> pascal(CFStringAllocTECConvertedPascalString(&longText, kCFStringEncodingMacRoman, 1,
                                                                      nullptr, nullptr, nullptr));
    ASSERT_TRUE(pascal);
    EXPECT_EQ(pascal.get()[0], 255);
    EXPECT_EQ(pascal.get()[255], 'x');
    unsigned char buffer[8];
    const std::string shortText = "abc";
    ASSERT_TRUE(CFStringGetConvertablePascalString(&shortText, buffer, sizeof buffer));
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(std::memcmp(buffer + 1, "abc", 3), 0);
    // Unlike the allocating function, this one refuses a text that does not fit instead of cutting
    // it.
    EXPECT_FALSE(CFStringGetConvertablePascalString(&longText, buffer, sizeof buffer));
}

// Each C string holds the whole text, however many bytes its encoding's characters take.
TEST(CFStringConversion, CStringsAreSizedByTheEncodingsLargestCharacter) {
    // A text and an encoding in which its characters take several bytes, or switch sequences of
    // their own.
    struct Case {
        std::string text;
        CFStringEncoding encoding;
    };
    // In ISO-2022-JP 日a本 takes 17 bytes for 3 units: three escape bytes and two for 日, three and
    // one for a, three and two for 本, and three to return to ASCII. One or two bytes a unit would
    // be far too few.
    const std::vector<Case> cases{
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", kCFStringEncodingUTF8},       // 日本語: 3 bytes a unit
        {"\xf0\x9f\x93\xb7 \xe5\x86\x99\xe7\x9c\x9f", kCFStringEncodingUTF8},  // a camera and 写真
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", kCFStringEncodingGB_18030_2000},
        {"\xe6\x97\xa5"
         "a"
         "\xe6\x9c\xac",
         kCFStringEncodingISO_2022_JP},                         // a set switch at each character
        {"\xef\xbd\xb1\xe6\x97\xa5", kCFStringEncodingEUC_JP},  // a half-width kana takes 2 bytes, 日 2
    };
    for (const Case& c : cases) {
        const auto expected = EncodeText(c.text, c.encoding);
        ASSERT_TRUE(expected);
        Block<char> text(CFStringAllocCString(&c.text, c.encoding));
        ASSERT_TRUE(text) << c.text;
        // Building the string from the bare pointer stops at the first zero, so a text cut short
        // would show up as a difference.
        EXPECT_EQ(std::string(text.get()), *expected) << c.text;
    }
}

// A Pascal string ends on a character, and its length byte counts the bytes written.
TEST(CFStringConversion, PascalStringsEndOnACharacterAndCountTheirBytes) {
    // 400 bytes in all. The length byte allows 255, which would split an é, so 127 of them with
    // 254 bytes are expected.
    std::string accents;
    for (int i = 0; i < 200; ++i) accents += "\xc3\xa9";  // é, 2 bytes in UTF-8
    struct Case {
        std::string text;
        CFStringEncoding encoding;
        std::string expected;
    };
    // The lengths passed to std::string are needed because these encodings contain zero bytes,
    // where a plain literal would end. In the last case 200 letters would take 400 bytes, and 127
    // units of 2 bytes are the most that fit.
    const std::vector<Case> cases{
        {accents, kCFStringEncodingUTF8, accents.substr(0, 254)},
        {"ab", kCFStringEncodingUTF16BE, std::string("\0a\0b", 4)},
        {"ab", kCFStringEncodingUTF32LE, std::string("a\0\0\0b\0\0\0", 8)},
        {std::string(200, 'x'), kCFStringEncodingUTF16LE,
         [] {
             std::string units;
             for (int i = 0; i < 127; ++i) units += std::string("x\0", 2);
             return units;
         }()},
    };
    for (const Case& c : cases) {
        std::uint64_t written = 0;
        // Four bytes a unit is enough for each case here, so only the length byte limits the
        // result.
        Block<unsigned char> pascal(
            CFStringAllocTECConvertedPascalString(&c.text, c.encoding, 4, nullptr, &written, nullptr));
        ASSERT_TRUE(pascal);
        EXPECT_EQ(pascal.get()[0], c.expected.size()) << c.encoding;
        EXPECT_EQ(written, c.expected.size()) << c.encoding;
        // Takes the length from the first byte, as searching for a zero would stop inside the
        // first UTF-16 character.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(pascal.get()) + 1, pascal.get()[0]), c.expected)
            << c.encoding;
    }
}

TEST(CFStringConversion, AsciiAndCStringsStayInsideTheirBuffers) {
    // The é is not ASCII and is left out, so "a b" remains: 3 characters, which with the zero just
    // fill the 4 bytes.
    const std::string text = "a\xc3\xa9 b";
    char buffer[4];
    EXPECT_EQ(CFStringGetASCIICString(&text, buffer, sizeof buffer), 3u);
    EXPECT_STREQ(buffer, "a b");
    char two[2];
    // Room for one character and the zero. The text is cut, and the count returned leaves the zero
    // out.
    EXPECT_EQ(CFStringGetASCIICString(&text, two, sizeof two), 1u);
    EXPECT_STREQ(two, "a");
    // With no room even for the zero, the count is 0.
    EXPECT_EQ(CFStringGetASCIICString(&text, buffer, 0), 0u);
    const std::string empty;
    EXPECT_EQ(CFStringAllocASCIICString(&empty), nullptr);
    EXPECT_EQ(CFStringAllocCString(&empty, kCFStringEncodingUTF8), nullptr);
    const std::string japanese = "\xe6\x97\xa5\xe6\x9c\xac";  // 日本
    // Mac Roman has no Japanese characters, and the result is null, not a partial text.
    EXPECT_EQ(CFStringAllocCString(&japanese, kCFStringEncodingMacRoman), nullptr);
    Block<char> sjis(CFStringAllocCString(&japanese, kCFStringEncodingShiftJIS));
    ASSERT_TRUE(sjis);
    EXPECT_STREQ(sjis.get(), "\x93\xfa\x96\x7b");
    Block<char> any(CFStringAllocConvertableCString(&japanese));
    EXPECT_STREQ(any.get(), japanese.c_str()) << "UTF-8, the system encoding, carries it whole";
    const std::string latin = "caf\xc3\xa9";
    Block<char> system(CFStringAllocConvertableCString(&latin));
    EXPECT_STREQ(system.get(), latin.c_str()) << "the system encoding comes first";
    char small[4];
    // Six bytes and a zero do not fit in 4, and the text is refused, not cut.
    EXPECT_FALSE(CFStringGetConvertableCString(&japanese, small, sizeof small));
    Block<char16_t> units(CFStringAllocUnicodeCharacters(&japanese));
    ASSERT_TRUE(units);
    EXPECT_EQ(units.get()[0], u'\u65e5');
    // Two units, so the closing zero is at index 2.
    EXPECT_EQ(units.get()[2], 0);
    // The byte 0xff occurs nowhere in UTF-8, so there is nothing to convert.
    const std::string broken = "\xff";
    EXPECT_EQ(CFStringAllocUnicodeCharacters(&broken), nullptr);
}

TEST(CFStringConversion, ExternalRepresentationAndHfsNames) {
    const std::string text = "caf\xc3\xa9";
    EXPECT_EQ(CFStringCreateConvertableExternalRepresentation(&text), orvel::Data(text.begin(), text.end()));
    EXPECT_FALSE(CFStringCreateConvertableExternalRepresentation(nullptr));
    HFSUniStr255 record;
    // Filled with a pattern first, so that zeros found later must have been written by the call.
    std::memset(&record, 0xAB, sizeof record);
    const std::string empty;
    // An empty name is refused, but the record is cleared nevertheless.
    EXPECT_FALSE(CFStringGetHFSUniStr255(&empty, &record));
    EXPECT_EQ(record.length, 0);
    EXPECT_EQ(record.unicode[254], 0) << "the whole record is zeroed";
    ASSERT_TRUE(CFStringGetHFSUniStr255(&text, &record));
    // Counts UTF-16 units, not bytes: café has 4 units and 5 bytes of UTF-8.
    EXPECT_EQ(record.length, 4);
    EXPECT_EQ(record.unicode[3], u'\u00e9');
    // One unit more than the 255 the record can hold.
    const std::string tooLong(256, 'n');
    EXPECT_FALSE(CFStringGetHFSUniStr255(&tooLong, &record));
}

// Checks both directions against iconv: our encoding must equal its output and must be readable by
// it, and our decoder must read what iconv wrote. The iconv program has to be installed.
TEST(CFStringConversion, IconvAgreesOnTheJapaneseAndMacRomanRoundTrips) {
    struct Case {
        CFStringEncoding encoding;
        const char* iconvName;
        std::string text;
    };
    // The samples reach past plain letters: a dagger in Mac Roman, a half-width kana in Shift JIS,
    // and in ISO-2022-JP a return to ASCII before "abc".
    const Case cases[] = {
        {kCFStringEncodingMacRoman, "MACINTOSH", "Caf\xc3\xa9 \xe2\x80\xa0 \xc3\x9f"},
        {kCFStringEncodingShiftJIS, "SHIFT_JIS", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xef\xbd\xb1"},
        {kCFStringEncodingEUC_JP, "EUC-JP", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e abc"},
        {kCFStringEncodingISO_2022_JP, "ISO-2022-JP", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e abc"},
    };
    orvel::test::TempFolder folder{"borrin-iconv"};
    for (const Case& c : cases) {
        const auto ours = EncodeText(c.text, c.encoding);
        ASSERT_TRUE(ours) << c.iconvName;
        const auto utf8File = folder.file("utf8", c.text);
        const auto encodedFile = folder.file("encoded", *ours);
        std::string theirs, back;
        ASSERT_EQ(
            orvel::test::runProgram({"iconv", "-f", "UTF-8", "-t", c.iconvName, utf8File.string()}, &theirs),
            0);
        EXPECT_EQ(theirs, *ours) << c.iconvName;
        ASSERT_EQ(
            orvel::test::runProgram({"iconv", "-f", c.iconvName, "-t", "UTF-8", encodedFile.string()}, &back),
            0);
        EXPECT_EQ(back, c.text);
        EXPECT_EQ(DecodeText(theirs, c.encoding), c.text) << c.iconvName;
    }
}

TEST(CFStringHelpers, ShellLinesJoinPrefixCommandAndSuffix) {
    orvel::test::TempFolder folder{"borrin-system"};
    const std::string out = (folder / "out").string();
    const std::string command = "pwd >" + out;
    // The prefix brings its own semicolon. The output of pwd then shows that it ran first and in
    // the same shell.
    const std::string prefix = "cd " + folder.path().string() + ";";
    EXPECT_EQ(CFStringApplySystemCommand(&command, &prefix, nullptr), 0);
    EXPECT_EQ(orvel::test::fileText(out), folder.path().string() + "\n");
    // A command mostly in Japanese names the file it names: UTF-8, 3 bytes a unit, not another
    // encoding's bytes.
    std::string name;
    // 40 * 2 * 3 = 240 bytes, 244 with the extension, which stays below the usual limit of 255
    // bytes for a file name.
    for (int i = 0; i < 40; ++i) name += "\xe5\x86\x99\xe7\x9c\x9f";  // 写真
    name += ".txt";
    const std::string touch = "touch " + name;
    EXPECT_EQ(CFStringApplySystemCommand(&touch, &prefix, nullptr), 0);
    EXPECT_TRUE(std::filesystem::exists(folder / name));
    const std::string status = "exit 3";
    // The result is the raw wait status, as system() gives it, with the exit code in the second
    // byte: 3 << 8 = 768.
    EXPECT_EQ(CFString_system(&status), 3 << 8);
    EXPECT_EQ(CFString_system(nullptr), -1);
}

TEST(CFStringHelpers, VoidAndEqualValues) {
    const orvel::Value empty(""), text("t"), number(1);
    EXPECT_TRUE(CFStringIsVoid(nullptr));
    EXPECT_TRUE(CFStringIsVoid(&empty));
    // A number is no string and so counts as void, like null and the empty text.
    EXPECT_TRUE(CFStringIsVoid(&number));
    EXPECT_FALSE(CFStringIsVoid(&text));
    // Two nulls are not equal: without a value there is nothing to compare.
    EXPECT_FALSE(CFIsEqualTo(nullptr, nullptr));
    EXPECT_TRUE(CFIsEqualTo(&text, &text));
    auto shared = std::make_shared<int>(1);
    // The returned copy lives until the end of this statement and makes the count 2.
    EXPECT_EQ(CFRETAIN(shared).use_count(), 2);
}

// Each case starts from {2, 5}, which covers 2 up to but not including 7. Moves keep the length
// and resizes keep the opposite end.
TEST(CFRangeArithmetic, MovesAndResizesStayInRange) {
    struct Case {
        const char* name;
        void (*change)(CFRange*);
        CFRange expected;
    };
    // Positions are clamped at 0 and at the fixed end. Moving by -5 stops at 0; "right to 3" would
    // need the start -2 and also stops at 0. Growing left by 4 gives start 0 with the end still at
    // 7, so length 7. Growing right by 3 would end at 10, but the limit 8 leaves a length of 6.
    const Case cases[] = {
        {"move -5", [](CFRange* r) { CFRangeMove(r, -5); }, {0, 5}},
        {"move +3", [](CFRange* r) { CFRangeMove(r, 3); }, {5, 5}},
        {"left to -1", [](CFRange* r) { CFRangeMoveLeftTo(r, -1); }, {2, 5}},
        {"left to 4", [](CFRange* r) { CFRangeMoveLeftTo(r, 4); }, {4, 5}},
        {"right to 3", [](CFRange* r) { CFRangeMoveRightTo(r, 3); }, {0, 5}},
        {"right to 9", [](CFRange* r) { CFRangeMoveRightTo(r, 9); }, {4, 5}},
        {"resize left +4", [](CFRange* r) { CFRangeResizeLeft(r, 4); }, {0, 7}},
        {"resize left -6", [](CFRange* r) { CFRangeResizeLeft(r, -6); }, {7, 0}},
        {"resize left to -3", [](CFRange* r) { CFRangeResizeLeftTo(r, -3); }, {0, 7}},
        {"resize left to 9", [](CFRange* r) { CFRangeResizeLeftTo(r, 9); }, {7, 0}},
        {"resize right +3 limit 8", [](CFRange* r) { CFRangeResizeRight(r, 3, 8); }, {2, 6}},
        {"resize right -9", [](CFRange* r) { CFRangeResizeRight(r, -9, -1); }, {2, 0}},
        {"resize right to 1", [](CFRange* r) { CFRangeResizeRightTo(r, 1); }, {2, 0}},
        {"resize right to 10", [](CFRange* r) { CFRangeResizeRightTo(r, 10); }, {2, 8}},
    };
    for (const Case& c : cases) {
        // A new range for each case, since the change is made in place.
        CFRange range{2, 5};
        c.change(&range);
        EXPECT_EQ(range, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace borrin
