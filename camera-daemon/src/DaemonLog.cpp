#include "DaemonLog.h"

#include <orvel/log.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace nimbrel {

namespace {

// Formats the line and drops the line breaks its format ends with: the journal keeps a record's
// text as given and would show each as a blank line.
void WriteLine(orvel::LogLevel level, const char* format, va_list arguments) {
    va_list again;
    va_copy(again, arguments);
    const int size = std::vsnprintf(nullptr, 0, format, arguments);
    std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    orvel::logLine(level, text);
}

}  // namespace

void DebugLog(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteLine(orvel::LogLevel::Debug, format, arguments);
    va_end(arguments);
}

void TraceLog(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteLine(orvel::LogLevel::Debug, format, arguments);
    va_end(arguments);
}

void InfoLog(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteLine(orvel::LogLevel::Info, format, arguments);
    va_end(arguments);
}

void WarningLog(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteLine(orvel::LogLevel::Warning, format, arguments);
    va_end(arguments);
}

void ErrorLog(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteLine(orvel::LogLevel::Error, format, arguments);
    va_end(arguments);
}

}  // namespace nimbrel
