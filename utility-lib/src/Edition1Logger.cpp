#include "Borrin/Edition1Logger.h"

#include <syslog.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include <orvel/value.h>

#include "Borrin/Logger.h"
#include "Edition1Logger.h"
#include "UnexpectedException.h"

namespace borrin::edition1 {

namespace {

std::atomic<std::int32_t> g_logPriority{LOG_ERR};
std::atomic<LogPreprocess> g_logPreprocess{nullptr};

void WriteToSyslog(int priority, const char* line) { syslog(priority, "%s", line); }
std::atomic<SystemLogWriter> g_systemLogWriter{WriteToSyslog};

}  // namespace

void SetSystemLogWriterForTesting(SystemLogWriter writer) {
    g_systemLogWriter = writer ? writer : WriteToSyslog;
}

std::int32_t LogGetPriority() { return g_logPriority; }
void LogSetPriority(std::int32_t priority) { g_logPriority = priority; }
void SetLogPreprocess(LogPreprocess preprocess) { g_logPreprocess = preprocess; }

void LogCore(const char* function, std::uint64_t line, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    LogCorev(function, line, format, arguments);
    va_end(arguments);
}

void LogCorev(const char* function, std::uint64_t line, const char* format, va_list arguments) {
    char* text = StringAllocWithFormatAndArguments(format, arguments);
    LogString(function, line, text);
    std::free(text);
}

void LogString(const char* function, std::uint64_t line, const char* text) {
    if (!function) function = "<unknown function>";
    if (!text) text = "<NULL>";
    if (const LogPreprocess preprocess = g_logPreprocess; preprocess && !preprocess(function, line, text))
        return;
    const std::string written = std::string(function) + ":" + std::to_string(line) + ": " + text;
    g_systemLogWriter.load()(g_logPriority, written.c_str());
}

void LogUnexpectedException(const char* function, std::uint64_t line, const std::exception& exception) {
    const orvel::Value name(ExceptionTypeName(exception));
    const orvel::Value reason(exception.what());
    LogCore(function, line, "unexpected exception: name[%@] reason[%@]", &name, &reason);
}

void LogMainArguments(std::int32_t count, const char* const* vector) {
    LogCore("LogMainArguments", __LINE__, "argc=%02i", count);
    for (std::int32_t i = 0; vector && i < count; ++i) {
        LogCore("LogMainArguments", __LINE__, "argv[%02i]=%s", i, vector[i]);
    }
}

char* StringAllocWithFormatAndArguments(const char* format, va_list arguments) {
    return NSAllocCStringWithFormatAndArguments(format, arguments);
}

}  // namespace borrin::edition1
