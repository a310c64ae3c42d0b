/*
 * Tests the parser for tables of "key" = "value"; entries, given as text in several encodings or
 * as a property list. Each read returns a result that holds either a table or an error text, and
 * tests look at the table only after checking the result or by comparing the optional whole. The
 * file reader at the end adds the path to its errors.
 */
#include "orvel/strings_table.h"

#include <gtest/gtest.h>

#include <fstream>

#include "TempFolder.h"
#include "orvel/plist.h"
#include "orvel/text.h"

namespace orvel {
namespace {

// STR_SAME comes twice, first without a value, and the later entry wins. The bare value runs up to
// its semicolon, so the slash and colon belong to it. Octal 101 is 65, the letter A, and the units
// D83D and DE00 join into the single character U+1F600.
const char* sample =
    "/* Lumetra main menu */\n"
    "\"STR_MENU_QUIT\" = \"Quit Lumetra\";\n"
    "// a line comment\n"
    "\"STR_ERR_PROFILE_FULL\" = \"No more than %d profiles.\\nDelete one first.\";\n"
    "STR_BARE = word.with-chars_$+/:;\n"
    "\"STR_SAME\";\n"
    "\"STR_ESCAPES\" = \"tab\\t quote\\\" backslash\\\\ octal\\101 \\U65e5\\U672c pair \\UD83D\\UDE00\";\n"
    "\"STR_SAME\" = \"last wins\"; /* trailing */\n"
    "\"\xe6\x97\xa5\xe6\x9c\xac\" = \"raw UTF-8\";\n";

TEST(StringsTable, ReadsEntriesCommentsAndEscapes) {
  const auto r = readStringsTable(std::string_view(sample));
  ASSERT_TRUE(r) << r.error;
  const StringsTable expected{
      {"STR_MENU_QUIT", "Quit Lumetra"},
      {"STR_ERR_PROFILE_FULL", "No more than %d profiles.\nDelete one first."},
      {"STR_BARE", "word.with-chars_$+/:"},
      {"STR_SAME", "last wins"},
      {"STR_ESCAPES", "tab\t quote\" backslash\\ octalA \xe6\x97\xa5\xe6\x9c\xac pair \xf0\x9f\x98\x80"},
      {"\xe6\x97\xa5\xe6\x9c\xac", "raw UTF-8"},
  };
  EXPECT_EQ(*r.table, expected);
}

TEST(StringsTable, EncodingsByByteOrderMark) {
  // One character takes a single UTF-16 unit and the other a surrogate pair, so a byte-order
  // mistake or a split pair would show.
  const std::string body = "\"KEY\" = \"\xe6\x97\xa5 \xf0\x9f\x98\x80\";";
  const auto units = *text::utf8ToUtf16(body);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"UTF-8", body},
      {"UTF-8 with mark", "\xef\xbb\xbf" + body},
      {"UTF-16LE", "\xff\xfe" + text::utf16UnitsToBytes(units, text::ByteOrder::Little)},
      {"UTF-16BE", "\xfe\xff" + text::utf16UnitsToBytes(units, text::ByteOrder::Big)},
  };
  for (const auto& c : cases) {
    const auto r = readStringsTable(c.bytes);
    ASSERT_TRUE(r) << c.name << ": " << r.error;
    EXPECT_EQ(*r.table, (StringsTable{{"KEY", "\xe6\x97\xa5 \xf0\x9f\x98\x80"}})) << c.name;
  }
}

TEST(StringsTable, TablesKeptAsPropertyListsRead) {
  const Value dict(Value::Dictionary{{"A", "1"}, {"B", "2"}});
  const StringsTable expected{{"A", "1"}, {"B", "2"}};
  const auto xml = *writeXmlPlist(dict);
  const auto bin = *writeBinaryPlist(dict);
  // The optional is compared as it is: a failed read holds no table and so counts as unequal, with
  // no need to test it first.
  EXPECT_EQ(readStringsTable(xml).table, expected);
  EXPECT_EQ(readStringsTable(bin).table, expected);
  // A number is refused rather than turned into the text "1".
  const auto not_strings = readStringsTable(*writeXmlPlist(Value(Value::Dictionary{{"A", 1}})));
  EXPECT_NE(not_strings.error.find("not a string"), std::string::npos) << not_strings.error;
}

TEST(StringsTable, EmptyAndCommentOnlyFilesAreEmptyTables) {
  for (const char* text : {"", "  \n", "/* nothing */ // here"}) {
    const auto r = readStringsTable(std::string_view(text));
    // Success with no entries: the table must be present, and only then is it checked for being
    // empty.
    ASSERT_TRUE(r) << r.error;
    EXPECT_TRUE(r.table->empty());
  }
}

TEST(StringsTable, MalformedInputGivesAClearError) {
  const struct {
    std::string text;
    const char* error_part;
  } cases[] = {
      {"\"A\" = \"B\"", "line 1: expected ';'"},
      {"\"A\" = \"B\";\n\"C\" = \"unterminated;\n", "line 2: unterminated quoted string"},
      {"\"A\" = ;", "expected a value"},
      {"= \"B\";", "expected a key"},
      {"\"A\" = \"B\"; /* open", "unterminated comment"},
      {"\"A\" = \"\\UD83D\";", "surrogate"},
      {"\"A\" = \"\\U\";", "without hexadecimal"},
      {"\"A\" = \"\\777\";", "octal"},
      {"\"A\" = \"\xff\";", "not UTF-8"},
      {"\xff\xfe\x41", "odd byte count"},
      {std::string("\xff\xfe\x00\xd8", 4), "surrogate"},
      {"\"A\" = (\"x\");", "expected a value"},
  };
  for (const auto& c : cases) {
    const auto r = readStringsTable(c.text);
    EXPECT_FALSE(r) << c.text;
    EXPECT_NE(r.error.find(c.error_part), std::string::npos) << c.text << " gave: " << r.error;
  }
}

TEST(StringsTable, FileErrorsNameTheFile) {
  orvel::test::TempFolder dir("orvel-foundation");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read.
  std::ofstream(dir / "Localizable.strings") << "\"A\" = \"B\";";
  const auto ok = readStringsFile(dir / "Localizable.strings");
  ASSERT_TRUE(ok) << ok.error;
  EXPECT_EQ(ok.table->at("A"), "B");
  const auto missing = readStringsFile(dir / "RC2.strings");
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.error.find("RC2.strings"), std::string::npos) << missing.error;
}

}  // namespace
}  // namespace orvel
