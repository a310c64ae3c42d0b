/*
 * Checks a string class that holds one text in up to three forms (system encoding, UTF-8 and
 * UTF-16), converts between them when a form is asked for, and shares its value between copies.
 * Two tables set a text in one form and compare the others, for well-formed and ill-formed input.
 * Other tests use the HasValue queries to see which forms exist at a given moment, so the order of
 * their calls matters: a getter may build a form and change later answers. Null input, substrings
 * and the exchange with orvel::Value are covered too.
 */
#include <OvbKestonRTL/COvvStringData.h>
#include <OvbKestonRTL/OvvResultCodes.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <orvel/text.h>
#include <orvel/value.h>

#include <string>
#include <vector>

namespace {

enum class SetAs { System, Utf8, Unicode };

// Reads up to the terminating zero unit, so a text with a zero inside would compare as cut short.
std::u16string Units(const COvvStringData& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.GetPtrUnicode()));
}

// Uses bytes for the two 8-bit forms and units for UTF-16, and ignores the other argument. A
// failed assertion returns from this helper alone; the calling test goes on with its checks.
void Set(COvvStringData& s, SetAs form, const std::string& bytes, const std::u16string& units) {
    switch (form) {
        case SetAs::System:
            ASSERT_EQ(s.InitWithSystemEncoding(bytes.c_str()), kOvvSuccess);
            break;
        case SetAs::Utf8:
            ASSERT_EQ(s.InitWithUtf8(bytes.c_str()), kOvvSuccess);
            break;
        case SetAs::Unicode:
            ASSERT_EQ(s.InitWithUnicode(reinterpret_cast<const unsigned short*>(units.c_str())), kOvvSuccess);
            break;
    }
}

// Under the library's system encoding, UTF-8 (other encodings: TextConversionTest).
TEST(COvvStringData, FormsOfTheText) {
    const struct Case {
        const char* name;
        SetAs form;
        std::string bytes;     // input for the 8-bit forms
        std::u16string units;  // input for the UTF-16 form
        // The count depends on the form that was set: U+1D11E counts 1 when set as UTF-8 and 2,
        // its surrogate pair, when set as UTF-16. It does not decide emptiness either: the
        // five-byte sequence counts 0 characters and still is not empty, while the invalid system
        // bytes count 0 and are empty although their system form keeps both bytes.
        unsigned int lengthChar;
        bool empty;
        std::string system, utf8;
        std::u16string unicode;
    } cases[] = {
        {"utf16", SetAs::Unicode, "", u"a\u00E9", 2, false, "a\xC3\xA9", "a\xC3\xA9", u"a\u00E9"},
        {"system bytes", SetAs::System, "\xC3\xA9t", u"", 2, false, "\xC3\xA9t", "\xC3\xA9t", u"\u00E9t"},
        {"utf8", SetAs::Utf8, "\xD0\xB6x", u"", 2, false, "\xD0\xB6x", "\xD0\xB6x", u"\u0436x"},
        {"invalid system bytes", SetAs::System, "a\xFF", u"", 0, true, "a\xFF", "", u""},
        {"invalid utf8", SetAs::Utf8, "a\xC3", u"", 2, false, "", "a\xC3", u""},
        {"five-byte sequence is not UTF-8", SetAs::Utf8, "\xF8\x88\x80\x80\x80", u"", 0, false, "",
         "\xF8\x88\x80\x80\x80", u""},
        {"four-byte character as utf8", SetAs::Utf8, "\xF0\x9D\x84\x9E", u"", 1, false, "\xF0\x9D\x84\x9E",
         "\xF0\x9D\x84\x9E", u"\U0001D11E"},
        {"four-byte character as utf16", SetAs::Unicode, "", u"\U0001D11E", 2, false, "\xF0\x9D\x84\x9E",
         "\xF0\x9D\x84\x9E", u"\U0001D11E"},
        {"lone surrogate", SetAs::Unicode, "", u"a\xD800", 2, false, "", "", u"a\xD800"},
        {"empty utf8", SetAs::Utf8, "", u"", 0, true, "", "", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COvvStringData s;
        Set(s, c.form, c.bytes, c.units);
        // Length and emptiness are asked before the pointer getters below, while the string holds
        // just the form it was set in.
        EXPECT_EQ(s.GetLengthChar(), c.lengthChar);
        EXPECT_EQ(s.IsEmpty(), c.empty);
        EXPECT_EQ(std::string(s.GetPtrSystemEncoding()), c.system);
        EXPECT_EQ(s.GetLengthByteSystemEncoding(), c.system.size());
        EXPECT_EQ(std::string(s.GetPtrUtf8()), c.utf8);
        EXPECT_EQ(s.GetLengthByteUtf8(), c.utf8.size());
        EXPECT_EQ(Units(s), c.unicode);
        EXPECT_EQ(s.GetLengthByteUnicode(), 2 * c.unicode.size());
    }
}

// A form is all or nothing: text that is not well formed in the form it was set in gives the
// other forms empty (the system encoding here is UTF-8, checked as strictly as UTF-8 itself).
TEST(COvvStringData, IllFormedTextGivesNoOtherForm) {
    const struct Case {
        const char* name;
        SetAs form;
        std::string bytes;
        // In these literals the letter after a surrogate is z because a hex escape takes in all
        // hex digits that follow; an a to f there would become part of the escape.
        std::u16string units;
        std::string utf8;  // also the system form
        std::u16string unicode;
    } cases[] = {
        {"noncharacter as utf8", SetAs::Utf8, "\xEF\xBF\xBF", u"", "\xEF\xBF\xBF", u"\uFFFF"},
        {"noncharacter as utf16", SetAs::Unicode, "", u"\uFFFF", "\xEF\xBF\xBF", u"\uFFFF"},
        {"stray continuation byte", SetAs::Utf8, "a\x80", u"", "", u""},
        {"overlong NUL", SetAs::Utf8, "\xC0\x80", u"", "", u""},
        {"overlong slash", SetAs::Utf8, "\xE0\x80\xAF", u"", "", u""},
        {"encoded high surrogate", SetAs::Utf8, "\xED\xA0\x80", u"", "", u""},
        {"encoded low surrogate", SetAs::Utf8, "\xED\xB0\x80", u"", "", u""},
        {"past U+10FFFF", SetAs::Utf8, "\xF4\x90\x80\x80", u"", "", u""},
        {"six-byte sequence", SetAs::Utf8, "\xFC\x84\x80\x80\x80\x80", u"", "", u""},
        {"encoded surrogate as system bytes", SetAs::System, "\xED\xA0\x80", u"", "", u""},
        {"overlong system bytes", SetAs::System, "\xC0\xAF", u"", "", u""},
        {"five-byte system sequence", SetAs::System, "\xF8\x88\x80\x80\x80", u"", "", u""},
        {"lone high surrogate before a letter", SetAs::Unicode, "", u"\xD800z", "", u"\xD800z"},
        {"lone low surrogate", SetAs::Unicode, "", u"\xDC00z", "", u"\xDC00z"},
        {"pair in reverse order", SetAs::Unicode, "", u"\xDC00\xD800", "", u"\xDC00\xD800"},
        {"two high surrogates", SetAs::Unicode, "", u"\xD800\xD800\xDC00", "", u"\xD800\xD800\xDC00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COvvStringData s;
        Set(s, c.form, c.bytes, c.units);
        // The form that was set gives back its own bytes even when they are ill-formed, so the
        // expected value is the input there and the table's column otherwise. For "a\x80" set as
        // UTF-8, the UTF-8 form stays "a\x80" while the system and UTF-16 forms are empty.
        EXPECT_EQ(std::string(s.GetPtrUtf8()), c.form == SetAs::Utf8 ? c.bytes : c.utf8);
        EXPECT_EQ(std::string(s.GetPtrSystemEncoding()), c.form == SetAs::System ? c.bytes : c.utf8);
        EXPECT_EQ(Units(s), c.unicode);
    }
}

TEST(COvvStringData, FormsAreBuiltOnDemandAndKept) {
    COvvStringData s;
    s.InitWithUnicode(reinterpret_cast<const unsigned short*>(u"a\u00E9"));
    EXPECT_FALSE(s.HasValueUtf8());
    EXPECT_FALSE(s.HasValueSystemEncoding());
    // One byte for the a and two for U+00E9. Asking for the length is enough to build the UTF-8
    // form, but it leaves the system form unbuilt.
    EXPECT_EQ(s.GetLengthByteUtf8(), 3u);
    EXPECT_TRUE(s.HasValueUtf8());
    EXPECT_FALSE(s.HasValueSystemEncoding());

    COvvStringData fromSystem;
    fromSystem.InitWithSystemEncoding("abc");
    fromSystem.GetPtrUnicode();  // through UTF-8, which is kept
    EXPECT_TRUE(fromSystem.HasValueUtf8());
    EXPECT_TRUE(fromSystem.HasValueSystemEncoding());
    EXPECT_TRUE(fromSystem.HasValueUnicode());

    // A failed conversion counts as built: it is not tried again.
    COvvStringData unpaired;
    unpaired.InitWithUnicode(reinterpret_cast<const unsigned short*>(u"\xD800"));
    // Asking for the system form alone marks UTF-8 as built too, because the conversion passes
    // through it.
    EXPECT_STREQ(unpaired.GetPtrSystemEncoding(), "");
    EXPECT_TRUE(unpaired.HasValueUtf8());
    EXPECT_TRUE(unpaired.HasValueSystemEncoding());
}

TEST(COvvStringData, NewStringHasNoValueUntilAFormIsAsked) {
    COvvStringData s;
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetLengthChar(), 0u);
    EXPECT_EQ(s.GetLengthByteUtf8(), 0u);
    EXPECT_FALSE(s.HasValueUtf8());
    EXPECT_FALSE(s.HasValueUtf8());  // the queries above attached nothing
    // Unlike the length queries, the pointer getter gives the string a value, and just in the form
    // asked for.
    EXPECT_STREQ(s.GetPtrUtf8(), "");
    EXPECT_TRUE(s.HasValueUtf8());
    EXPECT_FALSE(s.HasValueUnicode());
}

TEST(COvvStringData, NullTextLeavesAnEmptyValueOfNoKind) {
    COvvStringData s = ovvtest::Utf8("before");
    // Refused input does not keep the old text: after these calls "before" is gone and no form is
    // left.
    EXPECT_EQ(s.InitWithUtf8(nullptr), kOvvInvalid);
    EXPECT_EQ(s.InitWithSystemEncoding(nullptr), kOvvInvalid);
    EXPECT_EQ(s.InitWithUnicode(nullptr), kOvvInvalid);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_FALSE(s.HasValueSystemEncoding());
    EXPECT_FALSE(s.HasValueUtf8());
    EXPECT_FALSE(s.HasValueUnicode());
    EXPECT_EQ(Units(s), u"");  // the value now takes the UTF-16 kind
    EXPECT_TRUE(s.HasValueUnicode());
    EXPECT_FALSE(s.HasValueUtf8());
}

TEST(COvvStringData, SharersKeepTheirText) {
    auto first = std::make_unique<COvvStringData>(ovvtest::Utf8("shared"));
    COvvStringData second(*first);
    COvvStringData third;
    third = second;
    // This compares the addresses, not the characters: equal pointers prove that the copies use
    // the same buffer.
    EXPECT_EQ(first->GetPtrUtf8(), third.GetPtrUtf8());  // one value, one form

    // Setting one sharer must give it a value of its own; writing into the shared one would change
    // first and third as well.
    second.InitWithUtf8("changed");
    EXPECT_EQ(ovvtest::Text(*first), "shared");
    EXPECT_EQ(ovvtest::Text(third), "shared");
    third.Clear();
    EXPECT_TRUE(third.IsEmpty());
    EXPECT_EQ(ovvtest::Text(*first), "shared");

    COvvStringData fourth(*first);
    // The shared text must not depend on the life of the string that first held it.
    first.reset();  // the string copied first goes
    EXPECT_EQ(ovvtest::Text(fourth), "shared");
    EXPECT_EQ(ovvtest::Text(second), "changed");
}

TEST(COvvStringData, AssignmentToItselfAndFromNoValue) {
    COvvStringData s = ovvtest::Utf8("keep");
    // The alias makes this a real self-assignment. If the old value were let go before the new one
    // was taken, the text would be lost here.
    COvvStringData& alias = s;
    s = alias;
    EXPECT_EQ(ovvtest::Text(s), "keep");

    std::vector<COvvStringData> many(20, s);  // copies moved around by the vector
    // Growing from 20 to 200 elements makes the vector create and destroy many sharers; a value
    // released too early would show as a wrong text below.
    many.resize(200, s);
    for (const auto& m : many) EXPECT_EQ(ovvtest::Text(m), "keep");

    COvvStringData none;
    s = none;
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_FALSE(s.HasValueUtf8());
}

TEST(COvvStringData, ValueOperations) {
    COvvStringData::COvvStringValue value;
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_EQ(value.InitWithUtf8(nullptr), kOvvInvalid);
    EXPECT_EQ(value.GetKind(), COvvStringData::COvvStringValue::kNone);
    EXPECT_EQ(value.InitWithUtf8("x\xC3\xA9"), kOvvSuccess);
    EXPECT_EQ(value.GetLengthChar(), 2u);
    // The same text takes 3 bytes in UTF-8 but two units, so 4 bytes, in UTF-16.
    EXPECT_EQ(value.GetLengthByteUnicode(), 4u);
    value.Clear();
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_FALSE(value.HasValueUtf8());
}

TEST(COvvStringData, Mid) {
    // Start and count are in characters, not bytes: from the text of a, U+00E9, U+20AC and b,
    // start 1 and count 2 give the two middle characters, 5 bytes. A count past the end is cut, so
    // "abc" with 1 and 5 gives "bc"; a start at the end or a count of 0 gives no result. The
    // literals are split before b because it would otherwise extend the hex escape.
    const struct {
        const char* text;
        unsigned int start, count;
        const char* expected;  // null: no result
    } cases[] = {
        {"abc", 1, 5, "bc"},
        {"abc", 3, 1, nullptr},
        {"abc", 0, 0, nullptr},
        {"", 0, 3, nullptr},
        {"a\xC3\xA9\xE2\x82\xAC"
         "b",
         1, 2, "\xC3\xA9\xE2\x82\xAC"},
        {"a\xC3\xA9"
         "b",
         2, 1, "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const COvvStringData result = ovvtest::Utf8(c.text).Mid(c.start, c.count);
        if (c.expected) {
            EXPECT_EQ(ovvtest::Text(result), c.expected);
        } else {
            // No result means a string without a value, which differs from one that holds the
            // empty text.
            EXPECT_FALSE(result.HasValueUtf8());
            EXPECT_TRUE(result.IsEmpty());
        }
    }
}

}  // namespace

TEST(COvvStringData, TakesAndMakesThePlatformsStringValue) {
    COvvStringData s;
    const orvel::Value text(std::string("caf\xC3\xA9"));
    ASSERT_EQ(s.InitWithCFString(&text), 0u);
    EXPECT_STREQ(s.GetPtrUtf8(), "caf\xC3\xA9");
    EXPECT_EQ(s.GetLengthChar(), 4u);
    EXPECT_EQ(*s.CreateCopyCFString().asString(), "caf\xC3\xA9");

    COvvStringData sharer(s);
    const orvel::Value bad(std::string("\xFF"));
    ASSERT_EQ(s.InitWithCFString(&bad), 0u);  // no valid text: the empty text
    EXPECT_STREQ(s.GetPtrUtf8(), "");
    EXPECT_STREQ(sharer.GetPtrUtf8(), "caf\xC3\xA9");  // the sharer keeps its value

    const orvel::Value number(orvel::Integer(7));
    // A null pointer and a value that is no string are both refused, and the string is left
    // without a value, not with its earlier text.
    for (const orvel::Value* refused : {static_cast<const orvel::Value*>(nullptr), &number}) {
        EXPECT_EQ(s.InitWithCFString(refused), kOvvInvalid);
        EXPECT_FALSE(s.HasValueUtf8());
    }

    COvvStringData raw;
    ASSERT_EQ(raw.InitWithSystemEncoding("\xE9"),
              0u);  // Latin-1 bytes are no UTF-8 when the system encoding is UTF-8
    const orvel::Value copy = raw.CreateCopyCFString();
    ASSERT_TRUE(copy.asString());
    EXPECT_TRUE(copy.asString()->empty() || orvel::text::isValidUtf8(*copy.asString()));
    // A string without a value still yields a string value, an empty one, so the result can be
    // dereferenced.
    EXPECT_EQ(*COvvStringData().CreateCopyCFString().asString(), "");
}
