/*
 * Escapes text for desktop entry files. An Exec line is escaped twice, first each argument by the
 * quoting rules, then the whole line as a string value, so one backslash in an argument ends up as
 * four.
 */
#include "orvel/desktop_entry.h"

namespace orvel {

std::string desktopEntryValue(std::string_view text) {
  std::string value;
  value.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\r':
        value += "\\r";
        break;
      default:
        value += c;
    }
  }
  // Only a leading space needs this, since readers skip blanks after the equals sign; a leading
  // tab is already escaped.
  if (!value.empty() && value.front() == ' ') value.replace(0, 1, "\\s");
  return value;
}

std::string desktopExecArgument(std::string_view argument) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  // An empty argument is quoted too, or it would vanish from the line.
  const bool quoted = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  std::string text = quoted ? "\"" : "";
  for (const char c : argument) {
    if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) text += '\\';
    // A single % would start a field code, inside quotes or out.
    if (c == '%') text += '%';
    text += c;
  }
  if (quoted) text += '"';
  return text;
}

std::string desktopExecValue(std::span<const std::string> command) {
  std::string line;
  for (const std::string& argument : command) {
    if (!line.empty()) line += ' ';
    line += desktopExecArgument(argument);
  }
  return desktopEntryValue(line);
}

}  // namespace orvel
