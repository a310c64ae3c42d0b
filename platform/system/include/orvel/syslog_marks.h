// The suite's convention for lines to the system log: a mark at the start tells their weight.
#pragma once

#include <string>
#include <string_view>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

enum class LogMark {
  Info,      // "[i] "
  Question,  // "[?] " a warning about something unexpected
  Warning,   // "[!] "
  Error,     // "<!> "
};

std::string_view logMarkPrefix(LogMark mark);
std::string markedLogLine(LogMark mark, std::string_view text);

// Writes the marked line through the log (orvel/log.h) at the level of the mark (info, warning,
// warning, error). The text is never used as a format.
void logMarked(LogMark mark, std::string_view text);

}  // namespace orvel

#pragma GCC visibility pop
