/*
 * Pins down the string class in its narrow and wide forms: when a buffer is shared and when a
 * string parts from it, how positions out of range are clamped or refused, and what conversion
 * does with text it cannot represent. Sharing is observed from outside, by comparing the addresses
 * Text() returns and by reading the count in Header(). Several expected capacities are exact, so a
 * change to the growth rule shows up here. Raw arrays returned by the conversions belong to the
 * caller, which is why they go straight into a unique_ptr.
 */
#include "Ptpipstorage/FNString.h"

#include <gtest/gtest.h>

#include <orvel/value.h>

#include <memory>

#include <clocale>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace storage {

namespace {

TEST(FNString, EmptyStringsShareOneBufferAndWritesNeverTouchIt) {
    FNString narrow;
    FNWideString wide;
    EXPECT_EQ(0, narrow.Length());
    EXPECT_EQ(0, narrow.Capacity());
    EXPECT_STREQ("", narrow.Text());
    // The casts let a char pointer and a wchar_t pointer be compared as plain addresses; both
    // forms point at the same empty buffer.
    EXPECT_EQ(static_cast<const void*>(narrow.Text()), static_cast<const void*>(wide.Text()));

    FNString copy(narrow);
    copy.Append('x');
    EXPECT_STREQ("x", copy.Text());
    EXPECT_STREQ("", narrow.Text());
    EXPECT_NE(copy.Text(), narrow.Text());
}

TEST(FNString, CopyOnWriteLeavesTheSourceAlone) {
    FNString a("hello");
    FNString b(a);
    EXPECT_EQ(a.Text(), b.Text());
    EXPECT_EQ(2, a.Header()->refCount.load());
    // The write gives b a buffer of its own first and drops its hold on the shared one, so the
    // count goes from 2 to 1.
    b.SetCharAt(0, 'j');
    EXPECT_STREQ("hello", a.Text());
    EXPECT_STREQ("jello", b.Text());
    EXPECT_EQ(1, a.Header()->refCount.load());
}

// The record settler copies a path while the session frees its own copy of
// the same buffer: every count taken on one thread and dropped on another adds
// up, and the last copy out frees the buffer once.
TEST(FNString, CopiesOnSeveralThreadsKeepTheCountRight) {
    const FNWideString path(L"/var/lib/orvel/PtpipStorage/DSC_0001.JPG.tmp");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&path] {
            for (int i = 0; i < 20000; ++i) {
                FNWideString copy(path);
                FNWideString again;
                // Assignment has to take a count on the new buffer just as the copy constructor
                // does, so both paths run in each round.
                again = copy;
                again.SetCharAt(0, L'x');  // a write parts the copy from the shared buffer
            }
        });
    for (std::thread& thread : threads) thread.join();
    // Read after the joins, when path is the last holder: 4 times 20000 rounds must have given
    // back exactly the counts they took.
    EXPECT_EQ(1, path.Header()->refCount.load());
    EXPECT_STREQ(L"/var/lib/orvel/PtpipStorage/DSC_0001.JPG.tmp", path.Text());
}

TEST(FNString, PinnedStringsAreCopiedNotShared) {
    // The length is passed twice because a plain literal would stop at the embedded zero and leave
    // two characters instead of five.
    FNString a(std::string("ab\0cd", 5).data(), 5);
    a.Pin();
    FNString b(a);
    EXPECT_NE(a.Text(), b.Text());
    EXPECT_EQ(2, b.Length());  // the copy ends at the first zero

    const char* buffer = a.Text();
    a.Clear();
    // While pinned, Clear empties the text but keeps the buffer at its address; after Unpin,
    // copies share again.
    EXPECT_EQ(buffer, a.Text());
    EXPECT_EQ(0, a.Length());
    a.Append("xyz");
    a.Unpin();
    FNString c(a);
    EXPECT_EQ(a.Text(), c.Text());
}

TEST(FNString, AppendGrowsToExactlyTheNeededCapacity) {
    FNString s("abcde");
    EXPECT_EQ(5, s.Capacity());
    s.Append("fgh");
    EXPECT_EQ(8, s.Capacity());
    s.Append('i');
    EXPECT_EQ(9, s.Capacity());
    EXPECT_STREQ("abcdefghi", s.Text());
    // The source lies in the very buffer that has to grow, so its 9 characters must still be
    // readable while the 18 are put together.
    s.Append(s);  // appending itself
    EXPECT_STREQ("abcdefghiabcdefghi", s.Text());
}

TEST(FNString, ExtractionClampsAndSharesWholeRanges) {
    FNString s("abcdef");
    // Start -3 becomes 0 and count 100 becomes 6; since that is the whole text, the result shares
    // the buffer instead of copying it.
    EXPECT_EQ(s.Text(), s.Substring(-3, 100).Text());
    FNString cdef = s.Substring(2, 100);
    EXPECT_STREQ("cdef", cdef.Text());
    EXPECT_NE(s.Text(), cdef.Text());
    EXPECT_STREQ("", s.Substring(7, 1).Text());
    EXPECT_STREQ("", s.Head(0).Text());
    EXPECT_STREQ("", s.Tail(-1).Text());
    EXPECT_STREQ("ef", s.Tail(2).Text());
    FNString abc("abc");
    EXPECT_EQ(abc.Text(), abc.Head(10).Text());
}

TEST(FNString, Search) {
    struct Case {
        const char* text;
        char ch;
        // The number of characters at the end that the search passes over: with 1, "abca" is
        // searched as "abc" and the first 'a' is found.
        int32_t skip;
        int32_t expected;
    };
    // A skip longer than the text gives 4 - 1 - 6 = -3, so a caller must test for a negative
    // result and not for -1 alone.
    for (const Case& c : {Case{"abca", 'a', 0, 3}, Case{"abca", 'a', 1, 0}, Case{"abca", 'x', 0, -1},
                          Case{"abca", 'a', 6, -3}}) {
        EXPECT_EQ(c.expected, FNString(c.text).FindLast(c.ch, c.skip)) << c.text << " " << c.skip;
    }
    FNString abc("abc");
    EXPECT_EQ(-1, abc.Find('c', 10));
    // The terminator counts as findable and sits at index 3, the length.
    EXPECT_EQ(3, abc.Find('\0'));
    EXPECT_EQ(0, abc.Find(""));
    // An empty pattern matches at the start position in a text with characters, but an empty text
    // matches nothing, not even that.
    EXPECT_EQ(-1, FNString().Find(""));
    EXPECT_EQ(2, abc.Find("", 2));
    EXPECT_EQ(1, abc.Find("bc"));
    EXPECT_EQ(2, abc.FindAnyOf("xc"));
}

TEST(FNString, Editing) {
    FNString abab("abab");
    // Replace returns how many places it changed, while the text grows from 4 to 6 characters.
    EXPECT_EQ(2, abab.Replace("ab", "xyz"));
    EXPECT_STREQ("xyzxyz", abab.Text());
    EXPECT_EQ(6, abab.Length());

    FNString abcab("abcab");
    abcab.Replace("ab", "");
    EXPECT_STREQ("c", abcab.Text());
    // The text is "c" by now, yet replacing a character with itself counts as no change.
    EXPECT_EQ(0, abcab.Replace('c', 'c'));

    FNString ab("ab");
    // Positions are clamped to the text, 99 to the end and -5 to the start, and the result is the
    // new length.
    EXPECT_EQ(3, ab.Insert(99, 'x'));
    EXPECT_STREQ("abx", ab.Text());
    FNString ab2("ab");
    EXPECT_EQ(4, ab2.Insert(-5, "xy"));
    EXPECT_STREQ("xyab", ab2.Text());

    FNString abcd("abcd");
    EXPECT_EQ(4, abcd.Erase(4, 1));
    EXPECT_STREQ("abcd", abcd.Text());
    // The 4 returned is the length before the removal, although one character is left; Insert
    // reports the length afterwards.
    EXPECT_EQ(4, abcd.Erase(1, 100));
    EXPECT_STREQ("a", abcd.Text());

    FNString r("abc");
    r.Reverse();
    EXPECT_STREQ("cba", r.Text());
    EXPECT_EQ(2, FNString("a.b.").RemoveChar('.'));
}

TEST(FNString, TrimmingDiffersBetweenTheFormsOnlyAtTheStart) {
    FNString narrow("\t a b \t");
    narrow.Trim();
    EXPECT_STREQ("\t a b", narrow.Text());
    FNWideString wide(L"\t a b \t");
    wide.Trim();
    EXPECT_STREQ(L"a b", wide.Text());

    FNString set("abxyyx");
    // The argument is a set of characters, not a suffix: x, y, y and x go in turn until 'b' stops
    // the trimming.
    set.TrimTrailing("xy");
    EXPECT_STREQ("ab", set.Text());
    FNString ch("abab");
    ch.TrimTrailing('b');
    EXPECT_STREQ("aba", ch.Text());
    FNString lead("xxab");
    lead.TrimLeading('x');
    EXPECT_STREQ("ab", lead.Text());
    EXPECT_EQ(2, lead.Length());
}

TEST(FNString, ConversionsBetweenTheForms) {
    FNString narrow(L"abc");
    EXPECT_EQ(3, narrow.Length());
    // Room is kept for four bytes per wide character, 3 times 4, although this text uses only 3 of
    // the 12.
    EXPECT_EQ(12, narrow.Capacity());
    FNWideString wide("abc");
    EXPECT_EQ(3, wide.Length());
    EXPECT_EQ(3, wide.Capacity());

    // One wide character per UTF-16 unit: a character beyond the BMP becomes a pair.
    FNWideString pair("\xF0\x9F\x98\x80");
    ASSERT_EQ(2, pair.Length());
    EXPECT_EQ(0xD83D, pair.CharAt(0));
    EXPECT_STREQ("\xF0\x9F\x98\x80", FNString(pair.Text()).Text());

    EXPECT_TRUE(FNWideString("\xFF\xFE").IsEmpty());  // not valid in the system encoding
    // The 'x' is no hex digit and so ends the escape: the text is the unit D800 followed by a
    // letter, and one bad unit empties the whole result.
    EXPECT_TRUE(FNString(L"\xD800x").IsEmpty());      // a lone surrogate
}

TEST(FNString, UTF16) {
    FNString narrow("abc");
    EXPECT_FALSE(narrow.SetFromUTF16(u"x", -1));
    EXPECT_STREQ("abc", narrow.Text());

    std::unique_ptr<char16_t[]> e9(FNString("\xE9").CopyUTF16());
    // The narrow form widens byte by byte without decoding: E9 as a signed char is negative, and
    // sign extension makes it FFE9.
    EXPECT_EQ(0xFFE9, e9[0]);
    EXPECT_EQ(0, e9[1]);
    EXPECT_EQ(nullptr, FNWideString().CopyUTF16());

    FNWideString wide;
    EXPECT_FALSE(wide.SetFromUTF16(nullptr, 3));
    EXPECT_TRUE(wide.SetFromUTF16(u"AB\0C", 4));
    EXPECT_STREQ(L"AB", wide.Text());
    EXPECT_EQ(nullptr, UTF16ToWide(u""));
}

// The transport hands out whole code points in wchar_t; one past U+FFFF is one character
// (here U+1F4F7), never cut to its low 16 bits.
TEST(FNString, CharactersBeyondTheBasicPlaneFromTheTransport) {
    EXPECT_STREQ("Cam \xF0\x9F\x93\xB7", FNString(L"Cam \U0001F4F7").Text());
    // The count is in wide characters: four for "Cam " and one for the camera, which then takes
    // four bytes in the narrow text.
    EXPECT_STREQ("Cam \xF0\x9F\x93\xB7", FNString(L"Cam \U0001F4F7 and more", 5).Text());

    std::unique_ptr<char16_t[]> pair(WideToUTF16(L"\U0001F600"));
    EXPECT_EQ(std::u16string(u"\U0001F600"), std::u16string(pair.get()));
    std::unique_ptr<char16_t[]> copied(FNWideString(L"x\U0001F4F7").CopyUTF16());
    EXPECT_EQ(std::u16string(u"x\U0001F4F7"), std::u16string(copied.get()));

    EXPECT_TRUE(FNString(L"\x110000").IsEmpty());  // no character at all
}

}  // namespace

TEST(FNStringValue, BothFormsMakeAndTakeThePlatformsStringValue) {
    std::optional<orvel::Value> narrow = FNString("caf\xC3\xA9").CreateCFString();
    ASSERT_TRUE(narrow);
    EXPECT_EQ(*narrow->asString(), "caf\xC3\xA9");
    std::optional<orvel::Value> wide = FNWideString(L"a\U0001F600").CreateCFString();
    ASSERT_TRUE(wide);
    EXPECT_EQ(*wide->asString(), "a\xF0\x9F\x98\x80");

    // An empty string yields no value at all, not a value holding empty text.
    EXPECT_FALSE(FNString().CreateCFString());
    EXPECT_FALSE(FNWideString().CreateCFString());
    EXPECT_FALSE(FNString("\xFF").CreateCFString());            // not text in the system encoding
    EXPECT_FALSE(FNWideString(L"\xD800", 1).CreateCFString());  // a lone surrogate is no text

    FNWideString w(L"abc");
    // An empty text and a value of another type are both refused, and a refusal keeps the old
    // text.
    EXPECT_FALSE(w.SetFromCFString(orvel::Value(std::string())));
    EXPECT_FALSE(w.SetFromCFString(orvel::Value(orvel::Integer(5))));
    EXPECT_STREQ(L"abc", w.Text());
    ASSERT_TRUE(w.SetFromCFString(orvel::Value(std::string("caf\xC3\xA9"))));
    EXPECT_STREQ(L"caf\u00E9", w.Text());
    ASSERT_TRUE(w.SetFromCFString(orvel::Value(std::string("x\0y", 3))));
    EXPECT_STREQ(L"x", w.Text());  // the text ends at the first zero

    FNString n("abc");
    EXPECT_FALSE(n.SetFromCFString(orvel::Value(std::string())));
    EXPECT_STREQ("abc", n.Text());
    ASSERT_TRUE(n.SetFromCFString(orvel::Value(std::string("caf\xC3\xA9"))));
    EXPECT_STREQ("caf\xC3\xA9", n.Text());
}

TEST(FNStringValue, UTF16ArraysOfWideTexts) {
    std::unique_ptr<char16_t[]> units(FNWideString::WideToUTF16(L"a\U0001F600"));
    ASSERT_TRUE(units);
    EXPECT_EQ(std::u16string(units.get()), u"a\U0001F600");
    EXPECT_EQ(nullptr, FNWideString::WideToUTF16(L""));
    EXPECT_EQ(nullptr, FNString::WideToUTF16(nullptr));

    // The way back does not join surrogates: two characters went out as three units and return as
    // three wide characters, so the round trip does not restore the original.
    std::unique_ptr<wchar_t[]> wide(FNWideString::UTF16ToWide(u"a\U0001F600"));
    ASSERT_TRUE(wide);
    EXPECT_EQ(std::wstring(wide.get()),
              std::wstring({L'a', wchar_t(0xD83D), wchar_t(0xDE00)}));  // unit by unit
    EXPECT_EQ(nullptr, FNWideString::UTF16ToWide(u""));
    EXPECT_EQ(nullptr, FNWideString::UTF16ToWide(nullptr));
}

}  // namespace storage
