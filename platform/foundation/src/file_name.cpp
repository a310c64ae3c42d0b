/*
 * Makes a file name from arbitrary text: unsafe characters are replaced or dropped, the dot rules
 * applied, the result cut to a byte limit, and a fallback used if nothing usable is left.
 */
#include "orvel/file_name.h"

#include "orvel/text.h"

namespace orvel {
namespace {

// An extension longer than this is no extension: the whole name is cut then.
constexpr std::size_t kMaxKeptExtension = 16;

std::string withoutUnsafeCharacters(std::string_view text, ControlsInName controls) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // A C1 control is two bytes in UTF-8: 0xC2 and 0x80 to 0x9F.
    const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (byte >= 0x80 && !c1) {
      out += text[i];  // a byte of any other character stays
      continue;
    }
    // Takes both bytes of a C1 control at once, so the pair yields one '_' or nothing.
    const char32_t c = c1 ? static_cast<unsigned char>(text[++i]) : byte;
    if (!unsafeInFileName(c))
      out += static_cast<char>(c);
    else if (controls == ControlsInName::Replaced || c == U'/' || c == U'\\')
      out += '_';
  }
  return out;
}

// Shortens the stem and keeps the extension: "abcdefghijklmnop.txt" cut to 10 bytes becomes
// "abcdef.txt".
std::string cutToFit(const std::string& name, std::size_t max_bytes) {
  if (name.size() <= max_bytes) return name;
  const std::size_t dot = name.rfind('.');
  std::string extension;
  if (dot != std::string::npos && name.size() - dot <= kMaxKeptExtension && name.size() - dot < max_bytes)
    extension = name.substr(dot);
  return std::string(text::cutAtCharacter(name, max_bytes - extension.size())) + extension;
}

}  // namespace

bool unsafeInFileName(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == U'/' || c == U'\\'; }

std::string withoutCharactersFatRefuses(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (std::string_view(":*?\"<>|").find(c) != std::string_view::npos) c = '_';
  return out;
}

std::string fileNameFrom(std::string_view text, std::size_t max_bytes, std::string_view fallback,
                         FileNameRules rules) {
  std::string name = withoutUnsafeCharacters(text, rules.controls);
  // A name of dots alone is erased whole and ends in the fallback.
  if (rules.dots == DotsInName::LeadingDropped) name.erase(0, name.find_first_not_of('.'));
  if (rules.dots == DotsInName::DotNamesReplaced && (name == "." || name == ".."))
    name.assign(name.size(), '_');
  name = cutToFit(name, max_bytes);
  // Tested after the cut, which can itself leave such a name: "..a" cut to 2 bytes is "..". The
  // fallback is returned as given, so the caller must pass one that fits.
  if (name.empty() || name == "." || name == "..") return std::string(fallback);
  return name;
}

}  // namespace orvel
