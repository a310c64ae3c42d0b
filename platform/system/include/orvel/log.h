// The suite's one way to write a log line: to the systemd journal at the line's level, to the
// sink a test puts in its place, or, with ORVEL_LOG=stderr in the environment (a program a test or
// a demo starts), to standard error, one line each.
#pragma once

#include <cstdarg>
#include <functional>
#include <string>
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

// Text from outside (a camera's name, a client's id, a module's path) as a line may hold it: the
// backslash doubled; C0 controls (tab, line feed and carriage return among them) and DEL as \xhh;
// C1 controls (U+0080 to U+009F) as \u00hh; every byte that is no part of valid UTF-8 as \xhh.
// The text can then neither start a line of its own, nor drive a terminal, nor fake an escape;
// the letters of every script stay as they are.
std::string escapedForLog(std::string_view text);
// The same for wide text, given as UTF-8; a value that is no code point (a surrogate, past
// U+10FFFF) as \uhhhh or \Uhhhhhhhh.
std::string escapedForLog(std::wstring_view text);

using LogSink = std::function<void(LogLevel level, std::string_view text)>;
// Sends every later line of the process to `sink` (empty: the journal again) and returns the
// sink it replaces, which runs no more once this returns. For tests, which must not write into
// the machine's journal. The sink is called by one thread at a time and must not log itself.
LogSink setLogSink(LogSink sink);

}  // namespace orvel

#pragma GCC visibility pop
