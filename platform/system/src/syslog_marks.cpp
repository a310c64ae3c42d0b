/*
 * Logs a text behind a short mark for its kind, at a level derived from the same mark.
 */
#include "orvel/syslog_marks.h"

#include "orvel/log.h"

namespace orvel {

std::string_view logMarkPrefix(LogMark mark) {
  switch (mark) {
    case LogMark::Info:
      return "[i] ";
    case LogMark::Question:
      return "[?] ";
    case LogMark::Warning:
      return "[!] ";
    case LogMark::Error:
      return "<!> ";
  }
  // A value not listed above gets an empty prefix.
  return {};
}

std::string markedLogLine(LogMark mark, std::string_view text) {
  std::string line(logMarkPrefix(mark));
  line += text;
  return line;
}

void logMarked(LogMark mark, std::string_view text) {
  // Question has no level of its own and goes out as a warning, so only the prefix tells the two
  // apart.
  const LogLevel level = mark == LogMark::Info    ? LogLevel::Info
                         : mark == LogMark::Error ? LogLevel::Error
                                                  : LogLevel::Warning;
  logLine(level, markedLogLine(mark, text));
}

}  // namespace orvel
