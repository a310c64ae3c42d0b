/*
 * Tests conversion between UTF-8, UTF-16 and UTF-32, along with XML escaping, reading of leading
 * decimals, and counting and cutting by character. The strict conversions return an empty optional
 * for invalid input and can explain it through an error pointer that may be left out. The Lossy
 * forms always return text and put U+FFFD where the input was invalid. Most tests walk a table of
 * inputs and expected outputs, so a new case is usually one more row.
 */
#include "orvel/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace orvel::text {
namespace {

TEST(Text, RoundTripsEveryPlaneAcrossAllThreeForms) {
  // ASCII, Latin-1, BMP (CJK), the last BMP code point, astral (emoji) and the maximum.
  const std::u32string code_points = U"A\u00e9\u65e5\uffff\U0001F600\U0010FFFF";
  // This UTF-8 result feeds the conversions below, so all three forms are checked against the same
  // six characters. U+FFFF is a noncharacter, yet it must pass.
  const auto utf8 = utf32ToUtf8(code_points);
  ASSERT_TRUE(utf8);
  EXPECT_EQ(*utf8, "A\xc3\xa9\xe6\x97\xa5\xef\xbf\xbf\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf");
  const auto utf16 = utf8ToUtf16(*utf8);
  ASSERT_TRUE(utf16);
  EXPECT_EQ(*utf16, u"A\u00e9\u65e5\uffff\U0001F600\U0010FFFF");
  EXPECT_EQ(utf16->size(), 8u);  // two astral code points take surrogate pairs
  EXPECT_EQ(utf16ToUtf8(*utf16), utf8);
  EXPECT_EQ(utf16ToUtf32(*utf16), code_points);
  EXPECT_EQ(utf32ToUtf16(code_points), utf16);
  EXPECT_EQ(utf8ToUtf32(*utf8), code_points);
}

TEST(Text, EmbeddedNulIsKept) {
  // The length is given because construction from a bare literal would stop at the zero byte.
  const std::string with_nul("a\0b", 3);
  EXPECT_EQ(utf8ToUtf16(with_nul), std::u16string(u"a\0b", 3));
}

TEST(Text, InvalidUtf8IsRefused) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"lone continuation", "a\x80"},          {"truncated two-byte", "\xc3"},
      {"truncated four-byte", "\xf0\x9f\x98"}, {"overlong slash", "\xc0\xaf"},
      {"overlong three-byte", "\xe0\x80\xaf"}, {"encoded surrogate", "\xed\xa0\x80"},
      {"above U+10FFFF", "\xf4\x90\x80\x80"},  {"five-byte lead", "\xf8\x88\x80\x80\x80"},
      {"bad continuation", "\xe6\x97\x41"},
  };
  // The overlong C0 AF would decode to 2F, a slash, which has a one-byte form. ED A0 80 would give
  // the surrogate D800, and F4 90 80 80 would give 110000, one past the last code point.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(utf8ToUtf16(c.bytes, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(utf8ToUtf32(c.bytes));
    EXPECT_FALSE(isValidUtf8(c.bytes));
  }
}

TEST(Text, UnpairedSurrogatesAreRefused) {
  // In turn: a high surrogate at the end, one followed by an ordinary character, a low one alone,
  // and a pair in the wrong order.
  const std::u16string cases[] = {u"\xd83d", std::u16string(u"\xd83d") + u"x", u"\xde00", u"\xde00\xd83d"};
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(utf16ToUtf8(c, &error));
    EXPECT_NE(error.find("surrogate"), std::string::npos) << error;
    EXPECT_FALSE(utf16ToUtf32(c));
  }
}

TEST(Text, InvalidUtf32IsRefused) {
  // Both ends of the surrogate range, the first value past the last code point, and the largest a
  // unit can hold.
  for (char32_t c : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    const std::u32string s(1, c);
    EXPECT_FALSE(utf32ToUtf8(s));
    EXPECT_FALSE(utf32ToUtf16(s));
  }
}

TEST(Text, ErrorNamesThePosition) {
  std::string error;
  // The position counts from 0: three good characters come first, so the bad byte is at 3.
  EXPECT_FALSE(utf8ToUtf16("abc\xff", &error));
  EXPECT_NE(error.find("at code unit 3"), std::string::npos) << error;
}

TEST(Text, Utf16BytesInEitherOrder) {
  const std::uint8_t little[] = {0x41, 0x00, 0xe5, 0x65};
  const std::uint8_t big[] = {0x00, 0x41, 0x65, 0xe5};
  EXPECT_EQ(utf16UnitsFromBytes(little, ByteOrder::Little), u"A\u65e5");
  EXPECT_EQ(utf16UnitsFromBytes(big, ByteOrder::Big), u"A\u65e5");
  EXPECT_EQ(utf16UnitsToBytes(u"A\u65e5", ByteOrder::Little), std::string("\x41\x00\xe5\x65", 4));
  // Three bytes make one unit and a half, which is refused rather than cut to one unit.
  EXPECT_FALSE(utf16UnitsFromBytes(std::span(little, 3), ByteOrder::Little));
}

TEST(Text, XmlTextEscapesMarkupAndRefusesWhatXmlCannotCarry) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  // A carriage return is written as a character reference because an XML parser turns a literal CR
  // LF into a single LF. Quotes stay as they are in text; only the attribute form escapes them.
  const Case cases[] = {
      {"x<y&z>", "x&lt;y&amp;z&gt;"},
      {"a\r\nb\tc", "a&#13;\nb\tc"},
      {"\xe6\x97\xa5\"'", "\xe6\x97\xa5\"'"},
      {"", ""},
      {"bell\x07", std::nullopt},
      {std::string("nul\0", 4), std::nullopt},
      {"\xc3\x28", std::nullopt},      // invalid UTF-8
      {"\xef\xbf\xbe", std::nullopt},  // U+FFFE
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(escapedXmlText(c.in, &error), c.out) << c.in;
    // The error must be set exactly when there is no result, so a success may not leave a message
    // behind.
    EXPECT_EQ(error.empty(), c.out.has_value()) << c.in;
    if (c.out) {
      EXPECT_EQ(unescapedXmlText(*c.out), c.in);
    }
  }
}

TEST(Text, XmlAttributesEscapeTheQuoteAndReadBack) {
  EXPECT_EQ(escapedXmlAttribute("say \"<hi>\" & go"), "say &quot;&lt;hi&gt;&quot; &amp; go");
  EXPECT_EQ(unescapedXmlText("say &quot;&lt;hi&gt;&quot; &amp; go"), "say \"<hi>\" & go");
  std::string error;
  EXPECT_EQ(escapedXmlAttribute("bell\x07", &error), std::nullopt);
  EXPECT_FALSE(error.empty());
}

TEST(Text, UnescapingKeepsWhatIsNoKnownEntity) {
  // What a replacement yields is not scanned again: "&amp;amp;" becomes "&amp;" and stops there. A
  // line-feed reference is kept as it stands, although the reference for a carriage return is read
  // back in the escaping test.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a & b", "a & b"},       {"&apos;x&apos;", "'x'"},
      {"&amp;amp;", "&amp;"},   {"&#10;&unknown;", "&#10;&unknown;"},
      {"tail &am", "tail &am"}, {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(unescapedXmlText(in), out) << in;
}

}  // namespace
TEST(Text, LeadingDecimalReadsLikeAtoiWithoutOverflowing) {
  struct Case {
    const char* text;
    int value;
  };
  // Leading spaces and one sign are accepted, reading stops at the first character that is no
  // digit, and no digits at all give 0. Values out of range stop at the nearest limit: 2147483648
  // is one past INT_MAX, while -2147483648 still fits exactly.
  const Case cases[] = {{"12", 12},
                        {"  -7x", -7},
                        {"+3.4", 3},
                        {"", 0},
                        {"abc", 0},
                        {"2147483647", INT_MAX},
                        {"2147483648", INT_MAX},
                        {"99999999999999999999", INT_MAX},
                        {"-2147483648", INT_MIN},
                        {"-99999999999999999999", INT_MIN}};
  for (const Case& c : cases) EXPECT_EQ(leadingDecimal(c.text), c.value) << c.text;
}

}  // namespace orvel::text

TEST(Text, LossyFormsReplaceWhatIsInvalidAndCutOnlyBetweenCharacters) {
  struct Case {
    std::u16string utf16;
    std::size_t max_bytes;
    std::string utf8;
  };
  // The limit counts UTF-8 bytes of output, and SIZE_MAX means none. "a" and the emoji need 1 + 4
  // = 5 bytes, so a limit of 4 keeps only "a"; two é need 4, so a limit of 3 keeps one. The
  // literals are split before "b" because a hex escape would swallow it as another digit.
  const Case cases[] = {
      {u"abc", SIZE_MAX, "abc"},
      {std::u16string{u'a', char16_t(0xD800), u'b'}, SIZE_MAX,
       "a\xEF\xBF\xBD"
       "b"},                                                         // lone high surrogate
      {std::u16string{char16_t(0xDC00)}, SIZE_MAX, "\xEF\xBF\xBD"},  // lone low surrogate
      {u"\U0001F600x", SIZE_MAX, "\xF0\x9F\x98\x80x"},
      {u"a\U0001F600", 4, "a"},  // the four-byte character does not fit whole
      {u"\u00e9\u00e9", 3, "\xC3\xA9"},
      {u"", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(orvel::text::utf16ToUtf8Lossy(c.utf16, c.max_bytes), c.utf8);

  // Each invalid byte gets its own U+FFFD: the cut sequence E2 82 gives two and the encoded
  // surrogate ED A0 80 gives three.
  const std::pair<std::string, std::u16string> back[] = {
      {"ok", u"ok"},
      {"a\xFF"
       "b",
       u"a\uFFFD"
       "b"},                                    // invalid lead byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xE2\x82", u"\uFFFD\uFFFD"},            // cut sequence at the end
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
  };
  for (const auto& [utf8, utf16] : back) EXPECT_EQ(orvel::text::utf8ToUtf16Lossy(utf8), utf16) << utf8;

  const std::pair<std::string, std::u32string> wide[] = {
      {"Cam \xF0\x9F\x93\xB7", U"Cam \U0001F4F7"},  // outside the Basic Multilingual Plane: one unit
      {"a\xFF", U"a\uFFFD"},
      {"\xE2\x82", U"\uFFFD\uFFFD"},
  };
  for (const auto& [utf8, utf32] : wide) EXPECT_EQ(orvel::text::utf8ToUtf32Lossy(utf8), utf32) << utf8;
  EXPECT_EQ(orvel::text::utf32ToUtf8Lossy(U"Cam \U0001F4F7"), "Cam \xF0\x9F\x93\xB7");
  // In UTF-32 each invalid unit gets one mark, whether it is a surrogate or lies past the last
  // code point.
  EXPECT_EQ(orvel::text::utf32ToUtf8Lossy(std::u32string{U'a', char32_t(0xD800), char32_t(0x110000)}),
            "a\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(orvel::text::utf32ToUtf16Lossy(U"Cam \U0001F4F7"), u"Cam \U0001F4F7");  // a pair
  EXPECT_EQ(orvel::text::utf32ToUtf16Lossy(std::u32string{U'a', char32_t(0xDC00), char32_t(0x110000), U'b'}),
            u"a\uFFFD\uFFFDb");
}

TEST(Text, CharactersAreCountedAndCutOnlyAtTheirStart) {
  // "a", "é" (2 bytes), "日" (3 bytes), "😀" (4 bytes): 10 bytes, 4 characters.
  const std::string text = "a\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80";
  EXPECT_EQ(orvel::text::characterCount(text), 4u);
  EXPECT_EQ(orvel::text::characterCount(""), 0u);
  struct Case {
    std::size_t limit;
    std::string_view cut;
  } const cuts[] = {
      {0, ""},
      {1, "a"},
      {2, "a"},
      {3, "a\xc3\xa9"},
      {5, "a\xc3\xa9"},
      {6, "a\xc3\xa9\xe6\x97\xa5"},
      {9, "a\xc3\xa9\xe6\x97\xa5"},
      {10, text},
      {100, text},
  };
  // The characters start at bytes 0, 1, 3 and 6. A limit of 5 falls inside the one from 3 to 6, so
  // the cut goes back to 3; a limit past the end returns the whole text.
  for (const auto& c : cuts) EXPECT_EQ(orvel::text::cutAtCharacter(text, c.limit), c.cut) << c.limit;
  // Indexed by character number. The entry for 4, the character count, is the end of the text at
  // 10, and a larger index stays there.
  const std::size_t starts[] = {0, 1, 3, 6, 10, 10};
  for (std::size_t i = 0; i < std::size(starts); ++i)
    EXPECT_EQ(orvel::text::characterOffset(text, i), starts[i]) << i;
}
