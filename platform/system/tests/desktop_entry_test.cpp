/*
 * Compares exact output for text written into desktop entry files. Quoting one Exec argument and
 * escaping a value are tested alone and then together, because an Exec value goes through both.
 */
#include "orvel/desktop_entry.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvel {
namespace {

TEST(DesktopEntry, ExecArgumentsAreQuotedWhereTheyHoldAReservedCharacter) {
  const struct {
    std::string_view argument;
    std::string_view quoted;
  } cases[] = {
      {"/usr/bin/prog", "/usr/bin/prog"},
      {"", "\"\""},
      {"/opt/My App/prog", "\"/opt/My App/prog\""},
      {"a\tb", "\"a\tb\""},
      {"a\nb", "\"a\nb\""},
      {"it's", "\"it's\""},
      {"a>b<c~d|e&f;g*h?i#j(k)l", "\"a>b<c~d|e&f;g*h?i#j(k)l\""},
      // Inside quotes four characters take a backslash.
      {"/opt/a\"b", "\"/opt/a\\\"b\""},
      {"/opt/a`b", "\"/opt/a\\`b\""},
      {"/opt/a$b", "\"/opt/a\\$b\""},
      {"/opt/a\\b", "\"/opt/a\\\\b\""},
      // '%' is doubled, quoted or not.
      {"/opt/100%", "/opt/100%%"},
      {"/opt/100% sure", "\"/opt/100%% sure\""},
      {"%U", "%%U"},
      {"J\xc3\xbcrgen", "J\xc3\xbcrgen"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktopExecArgument(c.argument), c.quoted) << c.argument;
}

TEST(DesktopEntry, ValuesEscapeBackslashesLineBreaksAndALeadingSpace) {
  // Only the first space becomes \s; inner and trailing ones stay as they are.
  const struct {
    std::string_view text;
    std::string_view value;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"a\\b", "a\\\\b"},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {" lead and inner ", "\\slead and inner "},
  };
  for (const auto& c : cases) EXPECT_EQ(desktopEntryValue(c.text), c.value) << c.text;
}

TEST(DesktopEntry, AnExecValueQuotesEachArgumentThenEscapesTheWhole) {
  // The order of the two steps shows in the backslashes: /$HOME is first quoted as "/\$HOME", then
  // that backslash is doubled, giving "/\\$HOME". A leading space already sits behind the opening
  // quote when the value is escaped, so it does not turn into \s. One empty argument gives a pair
  // of quotes, while an empty command gives an empty value.
  const struct {
    std::vector<std::string> command;
    std::string_view value;
  } cases[] = {
      {{"/usr/lib/orvel/launcher"}, "/usr/lib/orvel/launcher"},
      {{"/a b/launcher", "--root", "/tmp/x y"}, "\"/a b/launcher\" --root \"/tmp/x y\""},
      {{"xdg-open", "/opt/100%"}, "xdg-open /opt/100%%"},
      // A backslash is escaped for the quotes, then both for the value: four in the file.
      {{"/a\\b"}, "\"/a\\\\\\\\b\""},
      {{"/a\"b"}, "\"/a\\\\\"b\""},
      {{"/$HOME/`x`"}, "\"/\\\\$HOME/\\\\`x\\\\`\""},
      {{"/a\nb"}, "\"/a\\nb\""},
      {{" lead"}, "\" lead\""},
      {{""}, "\"\""},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(desktopExecValue(c.command), c.value) << c.value;
}

}  // namespace
}  // namespace orvel
