// One name in a folder made of a name from outside: a camera's object or device, a server's
// suggestion. The one rule for which characters, dot names and lengths a folder takes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

// Where the callers' names have always differed (names already stored, given folders).
enum class ControlsInName { Replaced, Dropped };
enum class DotsInName {
  DotNamesFallBack,  // "." and ".." are the fallback
  DotNamesReplaced,  // "." and ".." become "_" and "__"
  LeadingDropped,    // no hidden file: every leading dot goes
};
struct FileNameRules {
  ControlsInName controls = ControlsInName::Replaced;
  DotsInName dots = DotsInName::DotNamesFallBack;
};

// Whether a character may not stand in a file name as it is: a control character (C0, DEL, C1)
// or a separator ('/', and '\' for the folders others share).
bool unsafeInFileName(char32_t c);

// `name` with the characters that FAT and exFAT refuse in a name (: * ? " < > |) made '_', for a
// destination that refused the name as it is.
std::string withoutCharactersFatRefuses(std::string_view name);

// `text` as one file name: each unsafe character becomes '_' (or goes); a name left empty, "." or
// ".." is `fallback`; a name longer than max_bytes keeps its extension (up to 16 bytes with the
// dot) and loses the end of its stem, never inside a UTF-8 character.
std::string fileNameFrom(std::string_view text, std::size_t max_bytes, std::string_view fallback,
                         FileNameRules rules = {});

}  // namespace orvel

#pragma GCC visibility pop
