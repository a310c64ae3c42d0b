/*
 * Pins down how Q7R3String, a string of unsigned bytes, behaves, and PlatformString where the two
 * differ or must agree. Each test builds short strings in place and shares no state with the
 * others. Together they cover comparison and order, null pointers, buffer access, search,
 * insertion and joining.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "OvRSSLib/Q7R3String.h"

using Q7R3RSSLib::PlatformString;
using Q7R3RSSLib::Q7R3String;

namespace {

const unsigned char* U(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

TEST(Q7R3String, CompareAnswersZeroOnlyForEqualBytes) {
    struct Case {
        const char* string;
        const char* text;
        int expected;
    };
    // A result of 1 means different, not greater: "ab" against "abc" gives 1 just as "abc" against
    // "ab" does, so Compare cannot serve for sorting.
    for (const Case& c : {Case{"abc", "abc", 0}, Case{"", "", 0}, Case{"abc", "ab", 1}, Case{"ab", "abc", 1},
                          Case{"abc", "ABC", 1}, Case{"abc", nullptr, 1}}) {
        EXPECT_EQ(Q7R3String(c.string).Compare(U(c.text)), c.expected)
            << c.string << " / " << (c.text ? c.text : "null");
    }
}

TEST(Q7R3String, EqualityWithANullPointerIsFalseOnEitherSide) {
    const Q7R3String empty;
    const unsigned char* none = nullptr;
    EXPECT_FALSE(empty == none);
    EXPECT_FALSE(none == empty);
    EXPECT_TRUE(Q7R3String("x") == U("x"));
    EXPECT_TRUE(U("x") == Q7R3String("x"));
}

TEST(Q7R3String, OneByteStringEqualsThatByteFromBothSides) {
    const Q7R3String a("a");
    const unsigned char byte = 'a';
    EXPECT_TRUE(a == byte);
    EXPECT_TRUE(byte == a);
    EXPECT_FALSE(Q7R3String("ab") == byte);
    EXPECT_FALSE(byte == Q7R3String(""));
    EXPECT_TRUE(PlatformString("a") == byte);
    EXPECT_TRUE(byte == PlatformString("a"));
}

TEST(Q7R3String, BuffersOfEmptyStrings) {
    PlatformString platform;
    // The two types differ here: an empty PlatformString gives null, an empty Q7R3String a buffer
    // that starts with its closing 0 byte.
    EXPECT_EQ(platform.GetBuffer(), nullptr);
    Q7R3String string;
    ASSERT_NE(string.GetBuffer(), nullptr);
    EXPECT_EQ(*string.GetBuffer(), 0);
}

TEST(Q7R3String, WritingThroughTheBufferLeavesCopiesAlone) {
    Q7R3String original("feed");
    const Q7R3String copy(original);
    // If the copy shared its bytes with the original, this write would turn both into "Feed".
    original.GetBuffer()[0] = 'F';
    EXPECT_EQ(copy, Q7R3String("feed"));
    EXPECT_EQ(original, Q7R3String("Feed"));
}

TEST(Q7R3String, FindGivesTheFirstIndexOrMinusOne) {
    const Q7R3String string("a.b.c");
    EXPECT_EQ(string.Find(U(".")), 1);
    EXPECT_EQ(string.Find(U("")), 0);
    EXPECT_EQ(string.Find(U("x")), -1);
    EXPECT_EQ(string.Find(nullptr), -1);
}

TEST(Q7R3String, InsertReturnsTheNewLengthAndRefusesPositionsPastTheEnd) {
    Q7R3String string("ac");
    EXPECT_EQ(string.Insert(1, U("b")), 3);
    EXPECT_EQ(string, Q7R3String("abc"));
    // The string is 3 bytes long by now, so position 4 lies past its end.
    EXPECT_THROW(string.Insert(4, U("x")), std::out_of_range);
}

TEST(Q7R3String, NullPointersAreRefusedOnConstruction) {
    EXPECT_THROW(Q7R3String(static_cast<const char*>(nullptr)), std::logic_error);
    EXPECT_THROW(Q7R3String(static_cast<const unsigned char*>(nullptr)), std::logic_error);
}

TEST(Q7R3String, OrdersByUnsignedBytesWithPrefixesFirst) {
    // Where char is signed, 0xC3 is negative and would sort before "z"; as unsigned bytes, 195
    // comes after 122.
    const unsigned char high[] = {0xC3, 0xA9, 0};
    EXPECT_TRUE(Q7R3String("z") < Q7R3String(high));
    EXPECT_FALSE(Q7R3String(high) < Q7R3String("z"));
    EXPECT_TRUE(Q7R3String("ab") < Q7R3String("abc"));
    EXPECT_FALSE(Q7R3String("abc") < Q7R3String("ab"));
}

TEST(Q7R3String, ConcatenationAndAssignmentKeepEmbeddedNuls) {
    Q7R3String string("a");
    // The 0 byte counts as content: "a", 0 and "b" make a length of 3, where code that stops at
    // the first 0 would lose the "b".
    string += static_cast<unsigned char>(0);
    string = string + Q7R3String("b");
    EXPECT_EQ(string.GetLength(), 3);
    EXPECT_EQ(static_cast<unsigned char>('x') + Q7R3String("y"), Q7R3String("xy"));
    EXPECT_EQ(U("x") + Q7R3String("y"), Q7R3String("xy"));
    string = static_cast<unsigned char>('q');
    EXPECT_EQ(string, Q7R3String("q"));
}

}  // namespace
