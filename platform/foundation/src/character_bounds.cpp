/*
 * Counts, finds and cuts at characters in UTF-8 text by passing over continuation bytes (binary
 * 10xxxxxx), without validating the text.
 */
#include "orvel/text.h"

namespace orvel::text {
namespace {

bool startsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

}  // namespace

std::size_t characterCount(std::string_view utf8) {
  std::size_t count = 0;
  for (const char c : utf8) count += startsCharacter(c);
  return count;
}

// Text with fewer characters gives its size: "aé" and 5 return 3.
std::size_t characterOffset(std::string_view utf8, std::size_t characters) {
  std::size_t i = 0;
  for (; i < utf8.size(); ++i) {
    if (startsCharacter(utf8[i]) && characters-- == 0) break;
  }
  return i;
}

std::string_view cutAtCharacter(std::string_view utf8, std::size_t max_bytes) {
  if (utf8.size() <= max_bytes) return utf8;
  // Cutting "é" to one byte backs up to 0.
  std::size_t end = max_bytes;
  while (end > 0 && !startsCharacter(utf8[end])) --end;
  return utf8.substr(0, end);
}

}  // namespace orvel::text
