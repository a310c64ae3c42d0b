/*
 * Checks the escaping of outside text for log lines, once for UTF-8 input and once for wide
 * strings. Each table pairs an input with the exact text expected: readable letters pass
 * unchanged, control characters and invalid input become visible escapes, and a backslash is
 * doubled so that typed text cannot look like an escape.
 */
#include <gtest/gtest.h>

#include "orvel/log.h"

namespace orvel {
namespace {

// Outside text in a log line: nothing of it can start a line, drive a terminal or pass for an
// escape, and every letter stays readable.
TEST(EscapedForLog, ControlsBadBytesAndBackslashesAreEscapedLettersStay) {
  const struct {
    const char* name;
    std::string_view text;
    std::string_view logged;
  } cases[] = {
      {"plain", "Kamera 1", "Kamera 1"},
      {"empty", "", ""},
      {"line feed", "a\nNimbrel: forged", "a\\x0aNimbrel: forged"},
      {"carriage return", "a\rb", "a\\x0db"},
      {"tab", "a\tb", "a\\x09b"},
      {"escape sequence", "\x1b[31mred", "\\x1b[31mred"},
      {"NUL", std::string_view("a\0b", 3), "a\\x00b"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"C1 control",
       "a\xc2\x9b"
       "b\xc2\x85",
       "a\\u009bb\\u0085"},
      {"backslash", "C:\\x41", "C:\\\\x41"},
      {"two-byte letter", "J\xc3\xbcrgen", "J\xc3\xbcrgen"},
      {"no-break space, first past C1",
       "a\xc2\xa0"
       "b",
       "a\xc2\xa0"
       "b"},
      {"three-byte letters", "\xe3\x83\x8b\xe3\x82\xb3\xe3\x83\xb3", "\xe3\x83\x8b\xe3\x82\xb3\xe3\x83\xb3"},
      {"four-byte letter", "\xf0\x9f\x93\xb7", "\xf0\x9f\x93\xb7"},
      {"stray continuation byte",
       "a\x80"
       "b",
       "a\\x80b"},
      {"Latin-1 byte", "caf\xe9", "caf\\xe9"},
      {"cut short at the end", "a\xe3\x83", "a\\xe3\\x83"},
      {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"overlong three bytes", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"no lead byte", "\xff\xfe", "\\xff\\xfe"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapedForLog(c.text), c.logged) << c.name;
}

// Wide text follows the same rule and comes out as UTF-8.
TEST(EscapedForLog, WideTextTheSameAsUtf8) {
  const struct {
    const char* name;
    std::wstring_view text;
    std::string_view logged;
  } cases[] = {
      {"letters", L"Kamera J\u00fcrgen \u30cb\U0001f4f7",
       "Kamera J\xc3\xbcrgen \xe3\x83\x8b\xf0\x9f\x93\xb7"},
      {"line feed", L"a\nNimbrel: forged", "a\\x0aNimbrel: forged"},
      {"controls", L"tab\tcr\r\x1b[31m\x7f", "tab\\x09cr\\x0d\\x1b[31m\\x7f"},
      {"NUL", std::wstring_view(L"a\0b", 3), "a\\x00b"},
      {"C1 control", L"c1\x85", "c1\\u0085"},
      {"backslash", L"back\\slash", "back\\\\slash"},
      {"surrogate", L"a\xd800", "a\\ud800"},
      {"past U+10FFFF", L"a\x110000", "a\\U00110000"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapedForLog(c.text), c.logged) << c.name;
}

}  // namespace
}  // namespace orvel
