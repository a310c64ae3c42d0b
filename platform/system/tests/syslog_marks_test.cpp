#include "orvel/syslog_marks.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "orvel/log.h"

#include <gtest/gtest.h>

namespace orvel {
namespace {

TEST(SyslogMarksTest, EachMarkHasItsPrefix) {
  const std::pair<LogMark, const char*> cases[] = {{LogMark::Info, "[i] verbose mode"},
                                                   {LogMark::Question, "[?] verbose mode"},
                                                   {LogMark::Warning, "[!] verbose mode"},
                                                   {LogMark::Error, "<!> verbose mode"}};
  for (const auto& [mark, expected] : cases) EXPECT_EQ(markedLogLine(mark, "verbose mode"), expected);
}

// Lines are caught here instead of going into the machine's journal.
class CapturedLog : public ::testing::Test {
 protected:
  void SetUp() override {
    earlier_ =
        setLogSink([this](LogLevel level, std::string_view text) { lines_.emplace_back(level, text); });
  }
  void TearDown() override { setLogSink(earlier_); }

  std::vector<std::pair<LogLevel, std::string>> lines_;

 private:
  LogSink earlier_;
};

TEST_F(CapturedLog, MarkedLinesGoOutAtTheLevelOfTheirMarkAndFormatsStayText) {
  logMarked(LogMark::Error, "%s%n%s");
  logMarked(LogMark::Question, "odd");
  logMarked(LogMark::Info, "fine");
  logFormatted(LogLevel::Debug, "camera %d of %s", 2, "3");
  const std::vector<std::pair<LogLevel, std::string>> expected = {{LogLevel::Error, "<!> %s%n%s"},
                                                                  {LogLevel::Warning, "[?] odd"},
                                                                  {LogLevel::Info, "[i] fine"},
                                                                  {LogLevel::Debug, "camera 2 of 3"}};
  EXPECT_EQ(lines_, expected);
}

// A sink (a test's list of lines) is never called by two threads at once, and once replaced it is
// no longer running: a fixture may then go away with its list.
TEST(LogSinkCalls, NeverOverlapAndEndBeforeTheSinkIsReplaced) {
  std::atomic<int> inside{0};
  std::atomic<int> mostAtOnce{0};
  std::atomic<int> calls{0};
  std::vector<std::string> lines;
  const LogSink earlier = setLogSink([&](LogLevel, std::string_view text) {
    const int now = ++inside;
    if (now > mostAtOnce) mostAtOnce = now;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    lines.emplace_back(text);
    ++calls;
    --inside;
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 50; ++i) logLine(LogLevel::Info, "line");
    });
  // Replaced while the threads are still logging.
  while (calls < 10) std::this_thread::yield();
  setLogSink([](LogLevel, std::string_view) {});  // the rest goes nowhere, not into the journal
  EXPECT_EQ(inside, 0) << "the replaced sink still ran";
  const int callsWhenReplaced = calls;
  for (auto& thread : threads) thread.join();
  setLogSink(earlier);
  EXPECT_EQ(calls, callsWhenReplaced) << "the replaced sink was called again";
  EXPECT_EQ(mostAtOnce, 1);
  EXPECT_EQ(lines.size(), size_t(calls));
}

// A program a test starts with ORVEL_LOG=stderr: its lines, whole, on its standard error.
TEST(LogToStandardError, LinesGoToStandardErrorWhenTheEnvironmentAsks) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], STDERR_FILENO);
    setenv("ORVEL_LOG", "stderr", 1);
    setLogSink({});
    logMarked(LogMark::Error, "%s no format");
    logFormatted(LogLevel::Info, "camera %d", 2);
    _exit(0);
  }
  close(out[1]);
  std::string written;
  char buffer[256];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) written.append(buffer, size_t(got));
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(written, "<!> %s no format\ncamera 2\n");
}

}  // namespace
}  // namespace orvel
