/*
 * Checks the little-endian reader and writer of PTP values against literal bytes. A single table
 * drives the reads: each row pairs input bytes with a Read, which runs one kind of read and
 * renders its result as text, so numbers, arrays and strings share one loop and one set of
 * expectations. The other cases cover what a row can't hold: several reads on one Reader, ranges
 * given by pointer, and the Writer's output, which the string case also reads back.
 */
#include "Ptpsock/PtpWire.h"

#include <functional>

#include <gtest/gtest.h>

using namespace ptpwire;

namespace {

std::vector<uint8_t> bytes(std::initializer_list<int> list) {
    return std::vector<uint8_t>(list.begin(), list.end());
}

// What one read gave, as text, for one table of every kind of read.
using Read = std::function<bool(Reader&, std::string&)>;

// T is deduced from the member pointer, so &Reader::readU16 alone picks a uint16_t. The value is
// shown after a failed read too: the "0" in a failing row means that no partial number got out.
template <typename T>
Read number(bool (Reader::*read)(T&)) {
    return [read](Reader& reader, std::string& shown) {
        T value{};
        const bool ok = (reader.*read)(value);
        shown = std::to_string(uint64_t(value));
        return ok;
    };
}

// Each element is followed by a comma, so {1, 2} shows as "1,2,". An empty array and a refused one
// both show as ""; the result and the position tell them apart.
template <typename T>
Read array(bool (Reader::*read)(std::vector<T>&)) {
    return [read](Reader& reader, std::string& shown) {
        std::vector<T> values;
        const bool ok = (reader.*read)(values);
        for (T v : values) shown += std::to_string(v) + ",";
        return ok;
    };
}

const Read kString = [](Reader& reader, std::string& shown) { return reader.readString(shown); };
// Shows code units as numbers, which keeps a zero unit and whatever follows it visible; readString
// ends its text there.
const Read kUnits = [](Reader& reader, std::string& shown) {
    std::u16string units;
    const bool ok = reader.readStringUnits(units);
    for (char16_t u : units) shown += std::to_string(unsigned(u)) + ",";
    return ok;
};

}  // namespace

TEST(PtpWire, ReadsWhatFitsAndTakesNothingOfWhatDoesNot) {
    struct Case {
        const char* name;
        std::vector<uint8_t> in;
        Read read;
        bool ok;
        std::string shown;  // what the read gave
        // A failed read takes nothing, not even the count it has already looked at, so failing
        // rows expect 0.
        size_t position;    // after the read
    };
    // Arrays have a four-byte count: two u16 elements end at 4 + 2 * 2 = 8. Strings have a
    // one-byte count of UTF-16 units, terminator included: a count of 3 ends at 1 + 3 * 2 = 7,
    // even when the text stops at an earlier zero.
    const Case cases[] = {
        {"u8", bytes({7}), number(&Reader::readU8), true, "7", 1},
        {"u16 little-endian", bytes({0x34, 0x12}), number(&Reader::readU16), true, "4660", 2},
        {"u32 little-endian", bytes({4, 3, 2, 1}), number(&Reader::readU32), true, "16909060", 4},
        {"u64 little-endian", bytes({1, 0, 0, 0, 2, 0, 0, 0}), number(&Reader::readU64), true, "8589934593",
         8},
        {"u8 of nothing", {}, number(&Reader::readU8), false, "0", 0},
        {"u16 of one byte", bytes({1}), number(&Reader::readU16), false, "0", 0},
        {"u32 of three bytes", bytes({1, 2, 3}), number(&Reader::readU32), false, "0", 0},
        {"u64 of seven bytes", bytes({1, 2, 3, 4, 5, 6, 7}), number(&Reader::readU64), false, "0", 0},
        {"u16 array", bytes({2, 0, 0, 0, 1, 0, 2, 0}), array(&Reader::readU16Array), true, "1,2,", 8},
        {"u32 array, empty", bytes({0, 0, 0, 0}), array(&Reader::readU32Array), true, "", 4},
        {"array count cut short", bytes({2, 0, 0}), array(&Reader::readU16Array), false, "", 0},
        {"u16 array count beyond the bytes left", bytes({3, 0, 0, 0, 1, 0, 2, 0, 9}),
         array(&Reader::readU16Array), false, "", 0},
        {"u32 array count beyond the bytes left", bytes({2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0}),
         array(&Reader::readU32Array), false, "", 0},
        {"hostile u32 array count", bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}), array(&Reader::readU32Array),
         false, "", 0},
        {"string", bytes({3, 'O', 0, 'k', 0, 0, 0}), kString, true, "Ok", 7},
        {"empty string", bytes({0}), kString, true, "", 1},
        {"string without its terminator", bytes({2, 'O', 0, 'k', 0}), kString, true, "Ok", 5},
        {"string padded after its terminator", bytes({3, 'A', 0, 0, 0, 'x', 0}), kString, true, "A", 7},
        {"string past the end", bytes({3, 'O', 0, 'k', 0}), kString, false, "", 0},
        {"string of an odd byte count", bytes({2, 'O', 0, 'k'}), kString, false, "", 0},
        {"string without a count", {}, kString, false, "", 0},
        {"surrogate pair", bytes({3, 0x3D, 0xD8, 0xF7, 0xDC, 0, 0}), kString, true, "\xF0\x9F\x93\xB7", 7},
        {"unpaired surrogate", bytes({3, 0x3D, 0xD8, 'a', 0, 0, 0}), kString, true,
         "\xEF\xBF\xBD"
         "a",
         7},
        {"units as they stand", bytes({3, 'A', 0, 0, 0, 'x', 0}), kUnits, true, "65,0,120,", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader reader(c.in);
        std::string shown;
        EXPECT_EQ(c.read(reader, shown), c.ok);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(reader.position(), c.position);
        EXPECT_EQ(reader.failed(), !c.ok);
    }
}

TEST(PtpWire, AFailedReadLeavesTheReaderWhereItWasForTheNextRead) {
    const auto in = bytes({1, 2, 3});
    Reader reader(in);
    uint32_t wide = 0;
    uint16_t value = 0;
    EXPECT_FALSE(reader.readU32(wide));
    EXPECT_TRUE(reader.readU16(value));
    EXPECT_EQ(value, 0x0201);
    EXPECT_TRUE(reader.failed());  // the failure is remembered
    // One byte is left here, so skipping five must stop at the end.
    reader.skip(5);
    EXPECT_EQ(reader.remaining(), 0u);
}

// A null pointer outweighs the length of 10 given with it. The start of 9 is held to the two bytes
// there are, as 2 - 9 would wrap to a huge unsigned count.
TEST(PtpWire, ANullRangeHasNoBytesAndAStartPastTheEndStopsAtIt) {
    uint8_t value = 0;
    Reader none(nullptr, 10);
    EXPECT_EQ(none.remaining(), 0u);
    EXPECT_FALSE(none.readU8(value));
    const auto in = bytes({1, 2});
    EXPECT_EQ(Reader(in.data(), in.size(), 1).remaining(), 1u);
    EXPECT_EQ(Reader(in.data(), in.size(), 9).remaining(), 0u);
}

// The numbers are chosen so that their bytes run from 1 to 15 when each is stored low byte first.
// An empty array is still a four-byte zero count, while an empty string is a single zero byte
// without a terminator.
TEST(PtpWire, WritesTheStandardForms) {
    Writer writer;
    writer.u8(1);
    writer.u16(0x0302);
    writer.u32(0x07060504);
    writer.u64(0x0F0E0D0C0B0A0908);
    const uint16_t shorts[] = {0x1234};
    writer.arrayU16(shorts);
    writer.arrayU32({});
    writer.string(std::string_view("Ok"));
    writer.string(std::u16string_view());
    EXPECT_EQ(writer.bytes(), bytes({1, 2, 3,    4,    5, 6, 7, 8, 9, 10,  11, 12,  13, 14, 15, 1, 0,
                                     0, 0, 0x34, 0x12, 0, 0, 0, 0, 3, 'O', 0,  'k', 0,  0,  0,  0}));

    // Each store returns the address just past what it wrote, so the calls nest with the innermost
    // first: 1 + 2 + 4 = 7 bytes.
    uint8_t stored[7] = {};
    uint8_t* end = storeU32(storeU16(storeU8(stored, 1), 0x0302), 0x07060504);
    EXPECT_EQ(end, stored + 7);
    EXPECT_EQ(std::vector<uint8_t>(stored, stored + 7), bytes({1, 2, 3, 4, 5, 6, 7}));
}

// The one-byte count includes the terminator, so 255 leaves room for 254 units of text, and the
// whole takes 1 + 2 * 255 = 511 bytes.
TEST(PtpWire, StringsAreCutAt254UnitsAndReadBack) {
    Writer writer;
    writer.string(std::u16string(300, u'x'));
    ASSERT_EQ(writer.bytes().size(), 1u + 2 * 255);
    EXPECT_EQ(writer.bytes()[0], 255);
    Reader reader(writer.bytes());
    std::string text;
    ASSERT_TRUE(reader.readString(text));
    EXPECT_EQ(text, std::string(254, 'x'));
    EXPECT_EQ(reader.remaining(), 0u);

    Writer wide;
    wide.string(std::string_view("Cam \xF0\x9F\x93\xB7 \xFF"));
    Reader back(wide.bytes());
    // The text still holds the 254 characters from above, so this also shows that a read replaces
    // the old contents.
    ASSERT_TRUE(back.readString(text));
    EXPECT_EQ(text, "Cam \xF0\x9F\x93\xB7 \xEF\xBF\xBD");
}
