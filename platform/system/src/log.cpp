#include "orvel/log.h"

#include "orvel/mutex.h"
#include "systemd_calls.h"

#include <syslog.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace orvel {
namespace {

Mutex g_sinkMutex;
LogSink g_sink ORVEL_GUARDED_BY(g_sinkMutex);       // empty: the journal
std::atomic<std::int64_t> g_journalLookAgainAt{0};  // steady-clock ticks
std::atomic<bool> g_journalRunning{false};

int journalPriority(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return LOG_DEBUG;
    case LogLevel::Info:
      return LOG_INFO;
    case LogLevel::Warning:
      return LOG_WARNING;
    case LogLevel::Error:
      return LOG_ERR;
  }
  return LOG_ERR;
}

// A program started by a test or a demo writes its lines where its starter reads them.
bool toStandardError() {
  const char* chosen = std::getenv("ORVEL_LOG");
  return chosen != nullptr && std::string_view(chosen) == "stderr";
}

// Whether a journal runs to take lines, looked at no more than once a second: a caller may ask for
// every line it could write (a download did twice per file), and each look was a system call. A
// journal that starts later is found within the second.
bool journalRunning() {
  const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
  if (now < g_journalLookAgainAt.load(std::memory_order_acquire))
    return g_journalRunning.load(std::memory_order_relaxed);
  const bool running = access("/run/systemd/journal/socket", F_OK) == 0;
  g_journalRunning.store(running, std::memory_order_relaxed);
  g_journalLookAgainAt.store(now + std::chrono::steady_clock::duration(std::chrono::seconds(1)).count(),
                             std::memory_order_release);
  return running;
}

}  // namespace

void logLine(LogLevel level, std::string_view text) {
  {
    // Called under the lock: a sink (a test's list of lines) sees one thread at a time, and once
    // setLogSink has replaced it, it runs no more.
    MutexLock lock(g_sinkMutex);
    if (g_sink) {
      g_sink(level, text);
      return;
    }
  }
  if (toStandardError()) {
    // One write per line, so that lines of several threads do not interleave.
    const std::string line = std::string(text) + '\n';
    (void)!write(STDERR_FILENO, line.data(), line.size());
    return;
  }
  // Without libsystemd there is no journal client to take the line.
  const detail::SystemdCalls* systemd = detail::systemdCalls();
  if (systemd == nullptr) return;
  const std::string line(text);
  systemd->journalPrintWithLocation(journalPriority(level), "CODE_FILE=" __FILE__,
                                    "CODE_LINE=" _SD_STRINGIFY(__LINE__), __func__, "%s", line.c_str());
}

bool logWanted() {
  {
    MutexLock lock(g_sinkMutex);
    if (g_sink) return true;
  }
  return toStandardError() || journalRunning();
}

void logFormattedList(LogLevel level, const char* format, va_list arguments) {
  va_list again;
  va_copy(again, arguments);
  const int size = std::vsnprintf(nullptr, 0, format, arguments);
  std::vector<char> text(size > 0 ? size_t(size) + 1 : 1, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  logLine(level, std::string_view(text.data(), size > 0 ? size_t(size) : 0));
}

void logFormatted(LogLevel level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  logFormattedList(level, format, arguments);
  va_end(arguments);
}

LogSink setLogSink(LogSink sink) {
  MutexLock lock(g_sinkMutex);
  std::swap(g_sink, sink);
  return sink;
}

}  // namespace orvel
