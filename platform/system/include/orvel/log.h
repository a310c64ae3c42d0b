// The suite's one way to write a log line: to the systemd journal at the line's level, to the
// sink a test puts in its place, or, with ORVEL_LOG=stderr in the environment (a program a test or
// a demo starts), to standard error, one line each.
#pragma once

#include <cstdarg>
#include <functional>
#include <string_view>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

enum class LogLevel { Debug, Info, Warning, Error };

// Writes one line; the text is never used as a format.
void logLine(LogLevel level, std::string_view text);
// False when a line would go nowhere (no sink, not to standard error, and no journal running to
// take it), so that a caller can skip making a costly one.
bool logWanted();
// Formats like printf (for call sites that have always formatted), then writes the line.
void logFormatted(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logFormattedList(LogLevel level, const char* format, va_list arguments)
    __attribute__((format(printf, 2, 0)));

using LogSink = std::function<void(LogLevel level, std::string_view text)>;
// Sends every later line of the process to `sink` (empty: the journal again) and returns the
// sink it replaces. For tests, which must not write into the machine's journal.
LogSink setLogSink(LogSink sink);

}  // namespace orvel

#pragma GCC visibility pop
