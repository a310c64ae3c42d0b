#include "orvel/syslog_marks.h"

#include <syslog.h>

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
  return {};
}

std::string markedLogLine(LogMark mark, std::string_view text) {
  std::string line(logMarkPrefix(mark));
  line += text;
  return line;
}

void logMarked(LogMark mark, std::string_view text) {
  const int priority = mark == LogMark::Info ? LOG_INFO : mark == LogMark::Error ? LOG_ERR : LOG_WARNING;
  syslog(LOG_USER | priority, "%s", markedLogLine(mark, text).c_str());
}

}  // namespace orvel
