// Borrin's logger: a printf-style message and a header line naming its call site, to the system
// log and standard error; the formatters behind it and three small NUL-terminated text helpers.
#pragma once

#include <cstdarg>
#include <cstdint>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

struct LogDelegate;

// One per call site, in static storage.
struct LogInfo {
    const char* function;
    std::uint64_t line;
};

// Returns a malloc'd text (freed by the logger) or null.
using LogFormatter = char* (*)(const char* format, va_list arguments);
using LogWriter = void (*)(const LogInfo* info, const LogDelegate* delegate, const char* text);

// Null members select StringAllocWithFormatAndArguments and LogString.
struct LogDelegate {
    LogFormatter formatter;
    LogWriter writer;
};

void LogFormat(const LogInfo* info, const LogDelegate* delegate, const char* format, ...);
void LogFormatv(const LogInfo* info, const LogDelegate* delegate, const char* format, va_list arguments);
// The default writer: "__________<function> <line>" and then the text, each a line of the system
// log at user.notice, echoed on standard error.
void LogString(const LogInfo* info, const LogDelegate* delegate, const char* text);
void LogMainArguments(std::int32_t count, const char* const* vector);

// C formatting (vasprintf); no %@, and a format with %n gives null. The results of the three
// formatters are malloc'd.
char* StringAllocWithFormatAndArguments(const char* format, va_list arguments);
// Formatting with %@, which takes a `const orvel::Value*` and prints its old-style property-list
// description ("(null)" for none); %C takes a UTF-16 unit (as an int), %S a zero-terminated run of
// UTF-16 units. Arguments go in order or all by position (%2$@, *1$). %n is refused: the whole
// format then gives null, as do positions mixed with ordered arguments or a position left out.
char* CFAllocCStringWithFormatAndArguments(const char* format, va_list arguments);
char* NSAllocCStringWithFormatAndArguments(const char* format, va_list arguments);

// The last (rightmost, overlaps counted) occurrence of the pattern; null for an empty pattern.
const char* StringGetLastSubstring(const char* text, const char* pattern, bool ignoreCase);
bool StringIsEndWith(const char* text, const char* suffix, bool ignoreCase);
std::uint64_t UTF8StringGetLength(const char* text);

}  // namespace borrin

#pragma GCC visibility pop
