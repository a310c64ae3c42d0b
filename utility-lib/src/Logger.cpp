/*
 * Formats log messages and writes them to syslog, with a few C string helpers beside. LogFormat
 * collects its arguments for LogFormatv, which has the delegate's formatter, or else
 * StringAllocWithFormatAndArguments, make the text, passes it to the delegate's writer or to
 * LogString, and then frees it. The CF and NS formatters also understand objects and share
 * FormatObjectsToMalloc. A null text is passed on and LogString prints it as "(null)".
 */
#include "Borrin/Logger.h"

#include <cxxabi.h>
#include <strings.h>
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>

#include <orvel/value.h>

#include "ObjectFormat.h"
#include "UnexpectedException.h"

namespace borrin {

namespace {

// calloc zeroes the extra byte, which becomes the terminator. The memory must come from the malloc
// family because LogFormatv releases it with free.
char* MallocCopy(const std::string& text) {
    char* copy = static_cast<char*>(std::calloc(text.size() + 1, 1));
    if (copy) std::memcpy(copy, text.data(), text.size());
    return copy;
}

char* FormatObjectsToMalloc(const char* format, va_list arguments) {
    if (!format) return nullptr;
    const auto text = FormatWithObjects(format, arguments);
    return text ? MallocCopy(*text) : nullptr;
}

bool EqualBytes(const char* a, const char* b, std::size_t length, bool ignoreCase) {
    return ignoreCase ? strncasecmp(a, b, length) == 0 : std::strncmp(a, b, length) == 0;
}

}  // namespace

void LogFormat(const LogInfo* info, const LogDelegate* delegate, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    LogFormatv(info, delegate, format, arguments);
    va_end(arguments);
}

// Just one formatter runs, since a va_list cannot be read a second time without a copy. A
// delegate's formatter must return null or memory that free accepts, and a writer must not keep
// the text after it returns.
void LogFormatv(const LogInfo* info, const LogDelegate* delegate, const char* format, va_list arguments) {
    char* text = nullptr;
    if (format) {
        text = delegate && delegate->formatter ? delegate->formatter(format, arguments)
                                               : StringAllocWithFormatAndArguments(format, arguments);
    }
    if (delegate && delegate->writer) {
        delegate->writer(info, delegate, text);
    } else {
        LogString(info, delegate, text);
    }
    std::free(text);
}

void LogString(const LogInfo* info, const LogDelegate*, const char* text) {
    // The identifier "" lets syslog name the program itself; LOG_PERROR echoes on standard error.
    static std::once_flag opened;
    // openlog sets state for the whole process, so it runs once even when several threads log
    // their first message together.
    std::call_once(opened, [] { openlog("", LOG_PID | LOG_PERROR, LOG_USER); });
    syslog(LOG_USER | LOG_NOTICE, "__________%s %lu", info && info->function ? info->function : "(null)",
           static_cast<unsigned long>(info ? info->line : 0));
    // The text goes in as an argument, not as the format, so percent signs in it are printed as
    // they are.
    syslog(LOG_USER | LOG_NOTICE, "%s", text ? text : "(null)");
}

// A null vector logs only the count; for 3 arguments the first line reads "argc=03".
void LogMainArguments(std::int32_t count, const char* const* vector) {
    static const LogDelegate delegate{CFAllocCStringWithFormatAndArguments, nullptr};
    static const LogInfo countInfo{"LogMainArguments", __LINE__};
    LogFormat(&countInfo, &delegate, "argc=%02i", count);
    static const LogInfo argumentInfo{"LogMainArguments", __LINE__};
    for (std::int32_t i = 0; vector && i < count; ++i)
        LogFormat(&argumentInfo, &delegate, "argv[%02i]=%s", i, vector[i]);
}

char* StringAllocWithFormatAndArguments(const char* format, va_list arguments) {
    // %n would write through whatever pointer the list holds at its place.
    if (!format || FormatWritesCount(format)) return nullptr;
    char* text = nullptr;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // After a failure vasprintf leaves the pointer undefined, so it must not be returned or freed.
    if (vasprintf(&text, format, arguments) < 0) return nullptr;
#pragma GCC diagnostic pop
    return text;
}

char* CFAllocCStringWithFormatAndArguments(const char* format, va_list arguments) {
    return FormatObjectsToMalloc(format, arguments);
}

char* NSAllocCStringWithFormatAndArguments(const char* format, va_list arguments) {
    return FormatObjectsToMalloc(format, arguments);
}

const char* StringGetLastSubstring(const char* text, const char* pattern, bool ignoreCase) {
    if (!text || !pattern || !*pattern) return nullptr;
    const std::size_t length = std::strlen(text), patternLength = std::strlen(pattern);
    if (patternLength > length) return nullptr;
    // Runs from the last possible start down to 0: for "abcabc" and "bc" the first comparison is
    // at 4 and already matches. The test comes before the decrement, so the unsigned index is
    // never used after wrapping.
    for (std::size_t start = length - patternLength + 1; start-- > 0;) {
        if (EqualBytes(text + start, pattern, patternLength, ignoreCase)) return text + start;
    }
    return nullptr;
}

// An empty suffix matches every text, whereas StringGetLastSubstring finds nothing for an empty
// pattern.
bool StringIsEndWith(const char* text, const char* suffix, bool ignoreCase) {
    if (!text || !suffix) return false;
    const std::size_t length = std::strlen(text), suffixLength = std::strlen(suffix);
    if (suffixLength > length) return false;
    return EqualBytes(text + length - suffixLength, suffix, suffixLength, ignoreCase);
}

// Counts bytes, not characters: an "é" stored as one code point counts as 2.
std::uint64_t UTF8StringGetLength(const char* text) { return text ? std::strlen(text) : 0; }

std::string ExceptionTypeName(const std::exception& exception) {
    int status = 0;
    // The demangled name is malloc memory, hence the deleter; the returned string is copied from
    // it before it is freed. If demangling fails, the raw type name is used.
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(typeid(exception).name(), nullptr, nullptr, &status), &std::free);
    return demangled ? demangled.get() : typeid(exception).name();
}

void LogUnexpectedException(const LogInfo* info, const std::exception& exception) {
    // The %@ places take pointers to orvel::Value, which the default vasprintf formatter cannot
    // print, so an object formatter is named here. Both values live until LogFormat has returned.
    static const LogDelegate delegate{NSAllocCStringWithFormatAndArguments, nullptr};
    const orvel::Value name(ExceptionTypeName(exception));
    const orvel::Value reason(exception.what());
    LogFormat(info, &delegate, "unexpected exception: name[%@] reason[%@]", &name, &reason);
}

}  // namespace borrin
