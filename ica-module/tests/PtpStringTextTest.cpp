// PTPStringToCString on what a camera may send: texts in any script, with or without their
// terminator, padded, or running past the bytes received.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "PtpDataset.h"
#include "PtpStringText.h"

namespace kavrel {
namespace {

// A PTP string: the count byte, then the units as given.
std::vector<uint8_t> PtpString(uint8_t count, std::initializer_list<char16_t> units) {
    // The count is taken as given and never checked against the units, so a case can promise more
    // than it carries: count 5 with three units gives 7 bytes where 11 are announced.
    std::vector<uint8_t> bytes{count};
    for (char16_t unit : units) {
        // Low byte first, as PTP stores its units: U+20AC goes in as AC 20.
        bytes.push_back(uint8_t(unit));
        bytes.push_back(uint8_t(unit >> 8));
    }
    return bytes;
}

TEST(PTPStringToCString, ReadsTheTextAndTellsHowFarItReached) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string text;
        size_t consumed;
    };
    // What is consumed follows the count byte, not the terminator: 1 + 2 * count, so the padded
    // text takes 9 bytes though it ends after one letter. The file name has 12 characters and a
    // zero unit, hence 1 + 2 * 13 = 27.
    const Case cases[] = {
        {"empty", {0}, "", 1},
        {"beyond Latin-1, as UTF-8", PtpString(3, {u'A', u'\u20AC', 0}), "A\u20AC", 7},
        {"a surrogate pair", PtpString(3, {0xD83D, 0xDE00, 0}), "\U0001F600", 7},
        {"no terminator", PtpString(2, {u'O', u'K'}), "OK", 5},
        {"padded after the terminator", PtpString(4, {u'A', 0, u'B', 0}), "A", 9},
        {"followed by the next field",
         [] {
             std::vector<uint8_t> b = PtpString(2, {u'X', 0});
             b.insert(b.end(), {0xAA, 0xBB});
             return b;
         }(),
         "X", 5},
        {"written by CStringToPTPString", CStringToPTPString("IMG_0001.JPG"), "IMG_0001.JPG", 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A leftover value, so the empty case also shows that the text is replaced.
        std::string text = "old";
        size_t consumed = 0;
        ASSERT_TRUE(PTPStringToCString(c.bytes.data(), c.bytes.size(), text, &consumed));
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(consumed, c.consumed);
    }
}

TEST(PTPStringToCString, AStringPastTheBytesIsRefusedAndNothingStored) {
    // No count byte at all, then 7 bytes of 11, then 4 of 5, which cuts the second unit in half.
    const std::vector<uint8_t> cases[] = {{}, PtpString(5, {u'A', u'B', u'C'}), {2, 'A', 0, 'B'}};
    for (const std::vector<uint8_t>& bytes : cases) {
        std::string text = "old";
        size_t consumed = 99;
        EXPECT_FALSE(PTPStringToCString(bytes.data(), bytes.size(), text, &consumed));
        EXPECT_EQ(text, "old");
        EXPECT_EQ(consumed, 99u);
    }
    std::string text;
    EXPECT_FALSE(PTPStringToCString(nullptr, 4, text));
}

}  // namespace
}  // namespace kavrel
