#include "orvel/syslog_marks.h"

#include <gtest/gtest.h>

namespace orvel {
namespace {

TEST(SyslogMarksTest, EachMarkHasItsPrefix) {
  const std::pair<LogMark, const char*> cases[] = {{LogMark::Info, "[i] verbose mode"},
                                                   {LogMark::Question, "[?] verbose mode"},
                                                   {LogMark::Warning, "[!] verbose mode"},
                                                   {LogMark::Error, "<!> verbose mode"}};
  for (const auto& [mark, expected] : cases) EXPECT_EQ(markedLogLine(mark, "verbose mode"), expected);
  // A text with format directives is written as it stands.
  logMarked(LogMark::Error, "%s%n%s");
}

}  // namespace
}  // namespace orvel
