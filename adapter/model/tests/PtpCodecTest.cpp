/*
 * Pins down the conversions between program text and the PTP wire forms: counted UTF-16 strings,
 * date-times, 16-bit arrays and IPv4 text. Strings are built from text or raw bytes, written into
 * a buffer of the computed size and compared byte for byte. The reading tests also check the
 * reader's position after success and failure, since whoever reads the next field continues from
 * there.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Adapter/AddressText.h"
#include "Adapter/PtpString.h"

using namespace lumetra;

namespace {

// Sizes the buffer with ptpStringSize and checks that the writer stops exactly at its end, so each
// use also tests that the two agree.
std::vector<uint8_t> wire(const PtpString& s) {
    std::vector<uint8_t> bytes(ptpStringSize(s));
    EXPECT_EQ(writePtpString(bytes.data(), s), bytes.data() + bytes.size());
    return bytes;
}

}  // namespace

TEST(PtpString, TextConvertsToUtf16WithTerminator) {
    struct Case {
        const char* text;
        std::u16string units;
    };
    // The emoji is U+1F4F7: less 0x10000 that is 0xF4F7, whose upper bits give 0xD83D and lower
    // ten bits 0xDCF7. The literal with the invalid byte is split because "\xFFb" would be parsed
    // as one longer hexadecimal escape.
    const Case cases[] = {
        {"AB", {u'A', u'B', 0}},
        {"", {0}},
        {"\xC3\xA9", {0xE9, 0}},                    // é: not its two UTF-8 bytes
        {"\xF0\x9F\x93\xB7", {0xD83D, 0xDCF7, 0}},  // a camera emoji as a surrogate pair
        {"a\xFF"
         "b",
         {u'a', 0xFFFD, u'b', 0}},  // invalid byte
    };
    for (const Case& c : cases) EXPECT_EQ(ptpStringFromText(c.text), c.units) << c.text;
    // The count is 3 because it includes the terminator; each unit is written low byte first.
    EXPECT_EQ(wire(ptpStringFromText("AB")), (std::vector<uint8_t>{3, 0x41, 0, 0x42, 0, 0, 0}));
}

TEST(PtpString, TextBackIsUtf8UpToTheFirstNul) {
    EXPECT_EQ(ptpStringToText(ptpStringFromText("Caf\xC3\xA9 \xF0\x9F\x93\xB7")),
              "Caf\xC3\xA9 \xF0\x9F\x93\xB7");
    EXPECT_EQ(ptpStringToText(PtpString{u'a', 0, u'b', 0}), "a");
    EXPECT_EQ(ptpStringToText(PtpString{}), "");
    EXPECT_EQ(ptpStringToText(PtpString{0xD800, u'x', 0}), "\xEF\xBF\xBDx");  // unpaired surrogate
}

// The wire count is a single byte and includes the terminator, so a string has at most 255 units,
// 254 of them text.
TEST(PtpString, LongTextsAreCutAt254UnitsWithoutSplittingAPair) {
    EXPECT_EQ(ptpStringFromText(std::string(300, 'x')).size(), 255u);
    // 253 letters and an emoji: the pair would end at unit 255, so it is left out whole.
    std::string text(253, 'x');
    text.append("\xF0\x9F\x93\xB7");
    const PtpString cut = ptpStringFromText(text);
    EXPECT_EQ(cut.size(), 254u);
    EXPECT_EQ(cut[252], u'x');
    EXPECT_EQ(cut.back(), 0);
    // 253 letters and the terminator are 254 units, or 509 bytes with the count.
    EXPECT_EQ(wire(cut).size(), 1u + 2 * 254);
    EXPECT_EQ(ptpStringFromText(std::string(254, 'y')).size(), 255u) << "254 characters fit";
}

// No UTF-8 decoding happens here: each byte is widened as a signed value, so 0xA5 becomes 0xFFA5
// and not 0x00A5.
TEST(PtpString, BytesAreSignExtendedUnits) {
    EXPECT_EQ(ptpStringFromBytes("a\xA5"), (PtpString{u'a', 0xFFA5, 0}));
    EXPECT_EQ(ptpStringFromBytes(""), (PtpString{0}));
    EXPECT_EQ(wire(ptpStringFromBytes("")), (std::vector<uint8_t>{1, 0, 0}));
}

TEST(PtpString, WireReadsAreBounded) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        PtpString units;
        size_t position;
    };
    const Case cases[] = {
        {"empty string", {0x00}, true, {}, 1},
        {"count beyond the data", {0x05, 0x41, 0x00}, false, {}, 1},
        {"two units", {0x02, 0x41, 0x00, 0x00, 0x00, 0x99}, true, {u'A', 0}, 5},
        {"no byte at all", {}, false, {}, 0},
    };
    for (const Case& c : cases) {
        ByteReader reader(c.bytes.data(), c.bytes.size());
        // Starting with other content shows that the string is cleared on failure too. A count
        // that does not fit is still consumed, leaving the position at 1, whereas the two-unit
        // case stops at 1 + 2 * 2 = 5 and leaves 0x99 unread.
        PtpString s = u"junk";
        EXPECT_EQ(readPtpString(reader, s), c.ok) << c.what;
        EXPECT_EQ(s, c.units) << c.what;
        EXPECT_EQ(reader.position(), c.position) << c.what;
    }
}

TEST(PtpDateTime, CountMustBeSixteen) {
    std::vector<uint8_t> bytes = wire(ptpStringFromText("20240102T030405"));
    ASSERT_EQ(bytes.size(), 33u);
    ByteReader reader(bytes.data(), bytes.size());
    PtpDateTime dateTime;
    EXPECT_TRUE(readPtpDateTime(reader, dateTime));
    EXPECT_EQ(reader.position(), 33u);
    EXPECT_EQ(ptpStringToText(dateTime), "20240102T030405");

    bytes[32] = 'Z';  // 16 units whose last is no terminator: accepted
    ByteReader noTerminator(bytes.data(), bytes.size());
    EXPECT_TRUE(readPtpDateTime(noTerminator, dateTime));

    // Fourteen characters and the terminator make 15 units. The refusal clears the value left by
    // the read before and, unlike readPtpString, does not move the reader past the count.
    std::vector<uint8_t> fifteen = wire(ptpStringFromText("2024010T030405"));
    ByteReader shorter(fifteen.data(), fifteen.size());
    EXPECT_FALSE(readPtpDateTime(shorter, dateTime));
    EXPECT_TRUE(dateTime.empty());
    EXPECT_EQ(shorter.position(), 0u);

    ByteReader cut(bytes.data(), 20);
    EXPECT_FALSE(readPtpDateTime(cut, dateTime));
    EXPECT_EQ(ptpDateTimeNow().size(), 16u);
}

TEST(PtpDateTime, AZeroFilledDateTimeTakesAllItsSixteenUnits) {
    std::vector<uint8_t> bytes(33, 0);
    bytes[0] = 16;
    // A position of 33 leaves this byte as the next one to read; a reader that stopped at the
    // first zero unit would not get there.
    bytes.push_back(0x7E);  // the next field
    ByteReader reader(bytes.data(), bytes.size());
    PtpDateTime dateTime;
    EXPECT_TRUE(readPtpDateTime(reader, dateTime));
    EXPECT_EQ(reader.position(), 33u);
    EXPECT_EQ(dateTime, PtpDateTime(16, u'\0'));
    std::vector<uint8_t> written(33);
    EXPECT_EQ(writePtpDateTime(written.data(), dateTime), written.data() + 33);
    EXPECT_EQ(written, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 33));
}

// Calculated in 32 bits, 4 + 2 * 0xFFFFFFFF wraps to 2 and would seem to fit into these eight
// bytes.
TEST(PtpUInt16Array, HugeCountsFailInsteadOfWrapping) {
    const std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 2, 0};
    ByteReader reader(bytes.data(), bytes.size());
    std::vector<uint16_t> array;
    EXPECT_FALSE(readPtpUInt16Array(reader, array));
    EXPECT_TRUE(array.empty());
    const std::vector<uint8_t> two = {2, 0, 0, 0, 1, 0, 2, 0};
    ByteReader ok(two.data(), two.size());
    EXPECT_TRUE(readPtpUInt16Array(ok, array));
    EXPECT_EQ(array, (std::vector<uint16_t>{1, 2}));
}

TEST(AddressText, DottedTextAndMasks) {
    EXPECT_EQ(ipv4FromText("192.168.0.1"), 0xC0A80001u);
    EXPECT_EQ(ipv4FromText("192.168.0"), 0u);
    EXPECT_EQ(ipv4FromText("1.2.3.4.5"), 0u);
    EXPECT_EQ(ipv4FromText("1.2.3.300"), 0x0102032Cu);
    EXPECT_EQ(ipv4FromText("a.b.c.d"), 0u);
    EXPECT_EQ(ipv4ToText(0xC0A8000A), "192.168.0.10");
    EXPECT_EQ(prefixLengthFromMaskText("255.255.252.0"), 22);
    // The set bits are counted, 8 + 8, although only the first eight are contiguous.
    EXPECT_EQ(prefixLengthFromMaskText("255.0.255.0"), 16);
    EXPECT_EQ(prefixLengthFromMaskText("255.255.255"), 0);
    struct Case {
        int prefix;
        const char* mask;
    };
    // Prefixes outside 0 to 32 are clamped to the nearer end. 0 deserves its own case because
    // shifting a 32-bit value by 32 is undefined in C++.
    for (const Case& c : {Case{24, "255.255.255.0"}, Case{0, "0.0.0.0"}, Case{32, "255.255.255.255"},
                          Case{33, "255.255.255.255"}, Case{200, "255.255.255.255"}, Case{-1, "0.0.0.0"}})
        EXPECT_EQ(maskTextFromPrefixLength(c.prefix), c.mask) << c.prefix;
}

TEST(PtpString, WideAndNarrowConversions) {
    EXPECT_EQ(ptpStringFromWideText(L"A\U0001F4F7"), (PtpString{u'A', 0xD83D, 0xDCF7, 0}));
    EXPECT_EQ(ptpStringToWideText(PtpString{u'L', u'M', 0, u'x'}), L"LM");
    EXPECT_EQ(narrowFromWide(L"B\u00FCro"), "B\xC3\xBCro");
    EXPECT_EQ(wideFromNarrow("B\xC3\xBCro \xF0\x9F\x93\xB7"), L"B\u00FCro \U0001F4F7");
    EXPECT_EQ(wideToUtf16(L"\U0001F4F7"), (std::u16string{0xD83D, 0xDCF7}));
    // The explicit length 5 keeps the embedded zero byte and what follows it in the input; without
    // it the string would already end at "ab".
    EXPECT_EQ(textFromByteVector(std::string("ab\0cd", 5)), "ab");
}
