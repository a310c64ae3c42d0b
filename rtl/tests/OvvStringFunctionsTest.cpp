/*
 * Table-driven checks of the string functions that search, join, change case, compare, replace,
 * split, trim and format COvvStringData values. Inputs are built from UTF-8 literals with Utf8,
 * and results come back as plain text through ovvtest::Text. A result without a value differs from
 * a held empty text, so several tests check HasValue before the text itself. SCOPED_TRACE names
 * the table row in a failure message, since the rows of a table share the same assertions.
 */
#include <OvbKestonRTL/OvvStringFunctions.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ovvtest::Utf8;

// In a table's expected column, null stands for a result without a value, while "" stands for a
// held text of length zero.
constexpr const char* kNoResult = nullptr;

// A result that holds text, even an empty one, has a value; no result has none.
bool HasValue(const COvvStringData& s) {
    // One held encoding is enough, so the tests do not depend on which form a function fills in.
    return s.HasValueUtf8() || s.HasValueUnicode() || s.HasValueSystemEncoding();
}

TEST(OvvStringFunctions, Searches) {
    using Search = COvvStringData (*)(const COvvStringData&, const COvvStringData&);
    const struct {
        const char* name;
        // The four searches share one signature, which lets a single loop run them all.
        Search search;
        const char* text;
        const char* find;
        // A hit is the rest of the text from the match on: in "a.b.c" the first "." gives ".b.c"
        // and the last gives ".c". An empty find has no result, except in the byte search, which
        // returns a held empty text.
        const char* expected;
    } cases[] = {
        {"first", OvvStringDataStr, "a.b.c", ".", ".b.c"},
        {"first, missing", OvvStringDataStr, "abc", "x", kNoResult},
        {"first, empty find", OvvStringDataStr, "abc", "", kNoResult},
        {"first, whole text", OvvStringDataStr, "abc", "abc", "abc"},
        {"first, case matters", OvvStringDataStr, "aBc", "b", kNoResult},
        {"no case", OvvStringDataStrNoCase, "photo.JPG", ".jpg", ".JPG"},
        {"no case, beyond Latin", OvvStringDataStrNoCase, "x\xC3\x89T\xC3\xA9", "\xC3\xA9t",
         "\xC3\x89T\xC3\xA9"},
        {"last", OvvStringDataStrReverse, "a.b.c", ".", ".c"},
        {"last, whole text", OvvStringDataStrReverse, "abc", "abc", "abc"},
        {"last, empty find", OvvStringDataStrReverse, "abc", "", kNoResult},
        {"bytes, last", OvvStringDataStrReverseIgnoreEncode, "/a/b", "/", "/b"},
        {"bytes, whole text is not found", OvvStringDataStrReverseIgnoreEncode, "abc", "abc", kNoResult},
        {"bytes, single byte text", OvvStringDataStrReverseIgnoreEncode, "/", "/", kNoResult},
        {"bytes, empty find", OvvStringDataStrReverseIgnoreEncode, "abc", "", ""},
        {"invalid utf8 text", OvvStringDataStr,
         "a\xFF"
         "b",
         "b", kNoResult},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const COvvStringData result = c.search(Utf8(c.text), Utf8(c.find));
        // The presence check covers the rows with null. Comparing a string with a null pointer is
        // undefined, so the text is compared only where the row expects one.
        EXPECT_EQ(HasValue(result), c.expected != nullptr);
        if (c.expected) {
            EXPECT_EQ(ovvtest::Text(result), c.expected);
        }
    }
}

TEST(OvvStringFunctions, IncAndCat) {
    const COvvStringData abc = Utf8("abc");
    EXPECT_EQ(ovvtest::Text(OvvStringDataInc(abc, 0)), "abc");
    // Stepping exactly to the end leaves a held empty text; one step more, 4 on three characters,
    // leaves no value.
    const COvvStringData all = OvvStringDataInc(abc, 3);
    EXPECT_TRUE(HasValue(all));
    EXPECT_EQ(ovvtest::Text(all), "");
    EXPECT_FALSE(HasValue(OvvStringDataInc(abc, 4)));
    // The step counts characters, not bytes: 1 skips both bytes of C3 A9 and leaves "z".
    EXPECT_EQ(ovvtest::Text(OvvStringDataInc(Utf8("\xC3\xA9z"), 1)), "z");

    EXPECT_EQ(ovvtest::Text(OvvStringDataCat(abc, Utf8("/d"))), "abc/d");
    // An object without a value adds nothing as the left part.
    EXPECT_EQ(ovvtest::Text(OvvStringDataCat(COvvStringData(), abc)), "abc");
}

TEST(OvvStringFunctions, CaseMapping) {
    // The mapping reaches beyond ASCII: C3 89 becomes C3 A9, and CE A3 becomes CF 83.
    EXPECT_EQ(ovvtest::Text(OvvStringDataLower(Utf8("AbC \xC3\x89\xCE\xA3x"))), "abc \xC3\xA9\xCF\x83x");
    // Upper case can lengthen a text: the sharp s turns into "SS", so six letters become seven.
    // The literal is split because the "e" would otherwise be read as a further hex digit of the
    // escape.
    EXPECT_EQ(ovvtest::Text(OvvStringDataUpper(Utf8("stra\xC3\x9F"
                                                    "e"))),
              "STRASSE");
    // No locale: a capital I maps to a plain i.
    EXPECT_EQ(ovvtest::Text(OvvStringDataLower(Utf8("I"))), "i");
}

TEST(OvvStringFunctions, Comparisons) {
    enum Kind { Cmp, Cmpi, Cmpn, Cmpni, Bytes };
    const struct {
        Kind kind;
        const char* a;
        const char* b;
        // Read by the Cmpn and Cmpni rows alone. With n = 3, Cmpn puts "abcdef" before "abcd", as
        // "abc" would be, while Cmpni calls "ABCdef" and "abcd" equal.
        unsigned int n;
        // The exact value is compared, not just its sign, so a negative result other than -1
        // fails.
        int expected;
    } cases[] = {
        {Cmp, "abc", "abc", 0, 0},
        {Cmp, "abc", "abd", 0, -1},
        {Cmp, "b", "abc", 0, 1},
        {Cmp, "ABC", "abc", 0, -1},
        {Cmpi, "ABC", "abc", 0, 0},
        {Cmpi, "\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", 0, 0},
        {Cmpi, "a", "B", 0, -1},
        {Cmp, "a\xFF", "b", 0, 0},  // not UTF-8: 0
        {Cmpn, "abcdef", "abc", 3, 0},
        {Cmpn, "abcdef", "abcd", 3, -1},
        {Cmpn, "ab", "ab", 10, 0},
        {Cmpni, "ABCdef", "abcXYZ", 3, 0},
        {Cmpni, "ABCdef", "abcd", 3, 0},
        {Bytes, "\xC3\x89", "\xC3\xA9", 0, 0},
        {Bytes, "\xC3\x9E", "\xC3\xBE", 0, -1},
        {Bytes, "ABC", "abc", 0, 0},
        {Bytes, "abc", "abcd", 0, -1},
        {Bytes, "abcd", "abc", 0, 1},
        {Bytes, "", "", 0, 0},
        {Bytes, "\x80", "\xE4\xB8\x80", 0, 1},  // a stray continuation byte sorts above every code point
        {Bytes, "a\xE4\xB8", "a\xE4", 0, 1},    // a cut sequence: its bytes count one by one
        {Bytes, "a\xF0", "a\xF0", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        const COvvStringData a = Utf8(c.a), b = Utf8(c.b);
        switch (c.kind) {
            case Cmp:
                EXPECT_EQ(OvvStringDataCmp(a, b), c.expected);
                break;
            case Cmpi:
                EXPECT_EQ(OvvStringDataCmpi(a, b), c.expected);
                break;
            case Cmpn:
                EXPECT_EQ(OvvStringDataCmpn(a, b, c.n), c.expected);
                break;
            case Cmpni:
                EXPECT_EQ(OvvStringDataCmpni(a, b, c.n), c.expected);
                break;
            case Bytes:
                EXPECT_EQ(OvvStringDataCmpiIgnoreEncode(a, b), c.expected);
                break;
        }
    }
}

TEST(OvvStringFunctions, Replace) {
    const struct {
        const char* text;
        const char* find;
        const char* replacement;
        // Replacing goes on while new matches form: "aab" with "ab" to "ba" passes through "aba"
        // and ends as "baa". With "bbaa" it becomes "abbaa", then "bbaabaa", longer each time.
        const char* expected;
    } cases[] = {
        {"a-b-c", "-", "/", "a/b/c"},
        {"aaaa", "aa", "a", "a"},  // text formed by a replacement is replaced again
        {"abc", "", "x", "abc"},
        {"abc", "x", "y", "abc"},
        {"a.b", ".", "..", "a..b"},  // the replacement holds the searched text: ends
        {"%%", "%", "%%", "%%%%"},
        {"xx", "x", "yxy", "yxyyxy"},
        {"aab", "ab", "ba", "baa"},    // formed again with its neighbours, ends
        {"aab", "ab", "bbaa", "aab"},  // would grow for ever: the text comes back unchanged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ovvtest::Text(OvvStringDataReplace(Utf8(c.text), Utf8(c.find), Utf8(c.replacement))),
                  c.expected);
    }
    const COvvStringData text = Utf8("unchanged");
    const COvvStringData same = OvvStringDataReplace(text, Utf8("x"), Utf8("y"));
    // Equal text would not tell a copy from the shared buffer; equal pointers do.
    EXPECT_EQ(same.GetPtrUtf8(), text.GetPtrUtf8());  // the argument itself, shared
}

TEST(OvvStringFunctions, Split) {
    const struct {
        const char* text;
        const char* separator;
        // Empty pieces are dropped, so "/a//b/" yields two. A text without the separator yields no
        // piece, not itself.
        std::vector<std::string> expected;
    } cases[] = {
        {"/a//b/", "/", {"a", "b"}}, {"a/b", "/", {"a", "b"}}, {"name", "/", {}}, {"/", "/", {}},
        {"a::b", "::", {"a", "b"}},  {"a/b", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The old entry shows that the list is replaced, not appended to, even when the split
        // yields nothing.
        std::vector<COvvStringData> pieces{Utf8("old")};
        OvvStringDataSplit(Utf8(c.text), Utf8(c.separator), &pieces);
        std::vector<std::string> texts;
        for (const auto& p : pieces) texts.push_back(ovvtest::Text(p));
        EXPECT_EQ(texts, c.expected);
    }
    // A null list must be tolerated; returning at all is the check.
    OvvStringDataSplit(Utf8("a/b"), Utf8("/"), nullptr);
}

TEST(OvvStringFunctions, Trim) {
    enum Side { Both, Left, Right };
    const struct {
        Side side;
        const char* text;
        // A set of whole characters, not a prefix or loose bytes: the four-byte F0 9D 84 9E is
        // removed as one.
        const char* chars;
        // A text made up only of trimmed characters ends without a value, not as an empty text.
        const char* expected;
    } cases[] = {
        {Both, "  a b  ", " ", "a b"},
        {Both, "xxaxx", "xxx", "a"},  // repeats in the set do not matter
        {Both, "   ", " ", kNoResult},
        {Left, "  a  ", " ", "a  "},
        {Right, "  a  ", " ", "  a"},
        {Both, "abc", " ", "abc"},
        {Both,
         "\xC3\xA9"
         "a\xC3\xA9",
         "\xC3\xA9", "a"},
        {Both,
         "\xF0\x9D\x84\x9E"
         "a",
         "\xF0\x9D\x84\x9E", "a"},
        {Both, "abc", "", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const COvvStringData text = Utf8(c.text), chars = Utf8(c.chars);
        const COvvStringData result = c.side == Both   ? OvvStringDataTrim(text, chars)
                                      : c.side == Left ? OvvStringDataTrimLeft(text, chars)
                                                       : OvvStringDataTrimRight(text, chars);
        EXPECT_EQ(HasValue(result), c.expected != nullptr);
        if (c.expected) {
            EXPECT_EQ(ovvtest::Text(result), c.expected);
        }
    }
    const COvvStringData text = Utf8("abc");
    // With both flags false the leading "a" stays, and the result shares the argument's buffer.
    EXPECT_EQ(OvvString::Trim(text, Utf8("a"), false, false).GetPtrUtf8(), text.GetPtrUtf8());
}

TEST(OvvStringFunctions, Format) {
    EXPECT_FALSE(HasValue(OvvStringDataFormat(nullptr)));
    const COvvStringData format = Utf8("%s_%d%s");
    EXPECT_EQ(ovvtest::Text(OvvStringDataFormat(&format, "IMG", 7, ".jpg")), "IMG_7.jpg");
    EXPECT_TRUE(format.HasValueSystemEncoding());

    // Output beyond 2047 bytes is kept whole.
    const std::string big(5000, 'q');
    const COvvStringData plain = Utf8("<%s>");
    // The output is 5002 bytes, the 5000 letters and two brackets, so a result cut short cannot
    // match.
    EXPECT_EQ(ovvtest::Text(OvvStringDataFormat(&plain, big.c_str())), "<" + big + ">");
}

}  // namespace
