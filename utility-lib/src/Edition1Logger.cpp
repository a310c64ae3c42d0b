/*
 * Formats log lines as "function:line: text" and passes them to a writer. Core and Corev format
 * the arguments, then String asks the preprocess hook, builds the line and writes it. The exported
 * functions share one Edition1Log that writes to syslog, while the priority and the hook are
 * process-wide and apply to every Edition1Log.
 */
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

// The priority each line is written with, not a threshold: String drops nothing because of it.
std::atomic<std::int32_t> g_logPriority{LOG_ERR};
std::atomic<LogPreprocess> g_logPreprocess{nullptr};

// The line goes in as an argument, so a percent sign in logged text is not read as a conversion.
void WriteToSyslog(int priority, const char* line) { syslog(priority, "%s", line); }

const Edition1Log& SystemLog() {
    // Built on first use, so logging also works from constructors that run before main.
    static const Edition1Log log(WriteToSyslog);
    return log;
}

}  // namespace

std::int32_t LogGetPriority() { return g_logPriority; }
void LogSetPriority(std::int32_t priority) { g_logPriority = priority; }
void SetLogPreprocess(LogPreprocess preprocess) { g_logPreprocess = preprocess; }

void Edition1Log::Core(const char* function, std::uint64_t line, const char* format, ...) const {
    va_list arguments;
    va_start(arguments, format);
    Corev(function, line, format, arguments);
    va_end(arguments);
}

void Edition1Log::Corev(const char* function, std::uint64_t line, const char* format,
                        va_list arguments) const {
    // The text is owned here and freed once String returns, so neither hook nor writer may keep
    // the pointer. A null result is logged as "<NULL>", and freeing null does nothing.
    char* text = StringAllocWithFormatAndArguments(format, arguments);
    String(function, line, text);
    std::free(text);
}

void Edition1Log::String(const char* function, std::uint64_t line, const char* text) const {
    if (!function) function = "<unknown function>";
    if (!text) text = "<NULL>";
    // The hook is loaded once, so another thread clearing it between the test and the call cannot
    // lead to a null call. A hook returning false drops the line.
    if (const LogPreprocess preprocess = g_logPreprocess; preprocess && !preprocess(function, line, text))
        return;
    const std::string written = std::string(function) + ":" + std::to_string(line) + ": " + text;
    m_writer(g_logPriority, written.c_str());
}

void Edition1Log::MainArguments(std::int32_t count, const char* const* vector) const {
    Core("LogMainArguments", __LINE__, "argc=%02i", count);
    // A null vector logs the count alone. A count of 3 gives "argc=03", then argv[00] to argv[02].
    for (std::int32_t i = 0; vector && i < count; ++i) {
        Core("LogMainArguments", __LINE__, "argv[%02i]=%s", i, vector[i]);
    }
}

void Edition1Log::UnexpectedException(const char* function, std::uint64_t line,
                                      const std::exception& exception) const {
    const orvel::Value name(ExceptionTypeName(exception));
    const orvel::Value reason(exception.what());
    Core(function, line, "unexpected exception: name[%@] reason[%@]", &name, &reason);
}

void LogCore(const char* function, std::uint64_t line, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // Goes to Corev because variadic arguments cannot be passed on to Core, only as a va_list.
    SystemLog().Corev(function, line, format, arguments);
    va_end(arguments);
}

void LogCorev(const char* function, std::uint64_t line, const char* format, va_list arguments) {
    SystemLog().Corev(function, line, format, arguments);
}

void LogString(const char* function, std::uint64_t line, const char* text) {
    SystemLog().String(function, line, text);
}

void LogUnexpectedException(const char* function, std::uint64_t line, const std::exception& exception) {
    SystemLog().UnexpectedException(function, line, exception);
}

void LogMainArguments(std::int32_t count, const char* const* vector) {
    SystemLog().MainArguments(count, vector);
}

// The caller owns the result and releases it with std::free, as Corev does.
char* StringAllocWithFormatAndArguments(const char* format, va_list arguments) {
    return NSAllocCStringWithFormatAndArguments(format, arguments);
}

}  // namespace borrin::edition1
