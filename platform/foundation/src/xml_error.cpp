/*
 * Turns a libxml2 error into one line of text, or into a fixed message when the document's first
 * bytes are a UTF-32 mark.
 */
#include "orvel/xml_error.h"

#include <libxml/xmlerror.h>

#include <string_view>

namespace orvel {
namespace {

bool isXmlErrorBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string xmlErrorText(const _xmlError* error, std::span<const std::uint8_t> start,
                         const std::string& fallback) {
  // The two zero bytes tell this mark from that of little-endian UTF-16, which also begins FF FE.
  if (start.size() >= 4 && start[2] == 0 && start[3] == 0 && start[0] == 0xFF && start[1] == 0xFE)
    return "UTF-32 text (little-endian, by its byte-order mark) is not read";
  if (start.size() >= 4 && start[0] == 0 && start[1] == 0 && start[2] == 0xFE && start[3] == 0xFF)
    return "UTF-32 text (big-endian, by its byte-order mark) is not read";
  // Every run of blanks and line breaks is one space; none at the ends.
  std::string text;
  const std::string_view message = error && error->message ? error->message : "";
  bool blank = false;
  for (const char c : message) {
    if (isXmlErrorBlank(c)) {
      // Only noted here and written before the next visible character, so "\n a \n b\n" becomes "a
      // b".
      blank = !text.empty();
      continue;
    }
    if (blank) text += ' ';
    blank = false;
    text += c;
  }
  return text.empty() ? fallback : text;
}

}  // namespace orvel
