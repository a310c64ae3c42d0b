/*
 * Runs fileNameFrom over a table of texts, byte limits and rules, and compares each result with
 * the expected name. The rows cover separators, control characters, names made of dots and the
 * cutting of long names.
 */
#include "orvel/file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace orvel {
namespace {

// The count is in pieces and not in bytes: 150 two-byte characters are 300 bytes.
std::string Repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(FileName, MakesOneSafeNameOfAnyText) {
  constexpr FileNameRules kDropControls{ControlsInName::Dropped, DotsInName::DotNamesFallBack};
  constexpr FileNameRules kDotsReplaced{ControlsInName::Replaced, DotsInName::DotNamesReplaced};
  // Only the dots at the very start go: "../../etc/passwd" loses its first two, and the separators
  // then become underscores, giving "_.._etc_passwd".
  constexpr FileNameRules kNoHiddenFile{ControlsInName::Replaced, DotsInName::LeadingDropped};
  // Some texts are split into adjacent literals because a hex escape takes every hex digit after
  // it; "\x7f" followed directly by c would be read as one escape.
  struct Case {
    const char* what;
    std::string text;
    // Counted in bytes: 125 two-byte characters and ".JPG" make 254, and one more character would
    // make 256, over the limit of 255.
    std::size_t maxBytes;
    FileNameRules rules;
    std::string name;
  } const cases[] = {
      {"a plain name", "IMG_0001.JPG", 255, {}, "IMG_0001.JPG"},
      {"separators", "../a/b\\c", 255, {}, ".._a_b_c"},
      {"C0, DEL and C1 controls",
       "a\nb\x7f"
       "c\xc2\x85"
       "d\xc2\xa0.JPG",
       255,
       {},
       "a_b_c_d\xc2\xa0.JPG"},
      {"a NUL", std::string("a\0b", 3), 255, {}, "a_b"},
      {"controls dropped", "line\r\nbreak\t\xc2\x9f.txt", 255, kDropControls, "linebreak.txt"},
      {"separators still replaced", "a\\b", 255, kDropControls, "a_b"},
      {"empty", "", 255, {}, "fallback"},
      {"only controls, dropped", "\n\t", 255, kDropControls, "fallback"},
      {"dot", ".", 255, {}, "fallback"},
      {"dot dot", "..", 255, {}, "fallback"},
      {"dot replaced", ".", 255, kDotsReplaced, "_"},
      {"dot dot replaced", "..", 255, kDotsReplaced, "__"},
      {"a hidden name kept", ".profile", 255, {}, ".profile"},
      {"no hidden file", "../../etc/passwd", 255, kNoHiddenFile, "_.._etc_passwd"},
      {"only dots, no hidden file", "...", 255, kNoHiddenFile, "fallback"},
      {"fits as it is", Repeated("a", 251) + ".JPG", 255, {}, Repeated("a", 251) + ".JPG"},
      {"cut keeping the extension", Repeated("a", 300) + ".JPG", 255, {}, Repeated("a", 251) + ".JPG"},
      {"cut at a smaller limit", Repeated("a", 300) + ".JPG", 240, {}, Repeated("a", 236) + ".JPG"},
      {"never inside a character",
       Repeated("\xc3\xa9", 150) + ".JPG",
       255,
       {},
       Repeated("\xc3\xa9", 125) + ".JPG"},
      {"no extension", Repeated("\xe6\x97\xa5", 100), 255, {}, Repeated("\xe6\x97\xa5", 85)},
      {"a long tail is no extension", "a." + Repeated("b", 300), 255, {}, "a." + Repeated("b", 253)},
      {"an extension as long as the limit", "a.bcdef", 5, {}, "a.bcd"},
  };
  for (const auto& c : cases) {
    const std::string name = fileNameFrom(c.text, c.maxBytes, "fallback", c.rules);
    EXPECT_EQ(name, c.name) << c.what;
    // Checked apart from the equality, so a row whose expected name is itself too long fails as
    // well.
    EXPECT_LE(name.size(), c.maxBytes) << c.what;
  }
}

}  // namespace
}  // namespace orvel
