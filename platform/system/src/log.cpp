#include "orvel/log.h"

#include "orvel/mutex.h"

#include <syslog.h>
#include <systemd/sd-journal.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace orvel {
namespace {

Mutex g_sinkMutex;
LogSink g_sink ORVEL_GUARDED_BY(g_sinkMutex);  // empty: the journal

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

}  // namespace

void logLine(LogLevel level, std::string_view text) {
  LogSink sink;
  {
    MutexLock lock(g_sinkMutex);
    sink = g_sink;
  }
  if (sink) {
    sink(level, text);
    return;
  }
  const std::string line(text);
  sd_journal_print(journalPriority(level), "%s", line.c_str());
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
