#include "DaemonLog.h"

#include <locale.h>

#include <orvel/log.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace nimbrel {

namespace {

// Wide text (camera names) is written as UTF-8 whatever the process's locale: in the C locale a
// name that is not ASCII would fail the whole line. The locale is made once for the process and
// kept (lines come from every camera's thread); each line only puts it in force on its thread.
locale_t Utf8Locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return locale;
}

class Utf8Formatting {
public:
    Utf8Formatting() : m_used(Utf8Locale() != locale_t(0)) {
        if (m_used) m_previous = uselocale(Utf8Locale());
    }
    ~Utf8Formatting() {
        if (m_used) uselocale(m_previous);
    }
    Utf8Formatting(const Utf8Formatting&) = delete;
    Utf8Formatting& operator=(const Utf8Formatting&) = delete;

private:
    const bool m_used;
    locale_t m_previous = locale_t(0);
};

// Formats the line and drops the line breaks its format ends with: the journal keeps a record's
// text as given and would show each as a blank line. A line whose arguments cannot be written
// (wide text that is no text) goes out as its format, so that the event still shows.
void WriteLine(orvel::LogLevel level, const char* format, va_list arguments) {
    va_list again;
    va_copy(again, arguments);
    std::string text;
    {
        const Utf8Formatting utf8;
        const int size = std::vsnprintf(nullptr, 0, format, arguments);
        if (size >= 0) {
            text.assign(static_cast<size_t>(size), '\0');
            std::vsnprintf(text.data(), text.size() + 1, format, again);
        } else {
            text = format;
        }
    }
    va_end(again);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    orvel::logLine(level, text);
}

}  // namespace

#define NIMBREL_LOG_ENTRY(name, level)       \
    void name(const char* format, ...) {     \
        va_list arguments;                   \
        va_start(arguments, format);         \
        WriteLine(level, format, arguments); \
        va_end(arguments);                   \
    }

NIMBREL_LOG_ENTRY(DebugLog, orvel::LogLevel::Debug)
NIMBREL_LOG_ENTRY(TraceLog, orvel::LogLevel::Debug)
NIMBREL_LOG_ENTRY(InfoLog, orvel::LogLevel::Info)
NIMBREL_LOG_ENTRY(WarningLog, orvel::LogLevel::Warning)
NIMBREL_LOG_ENTRY(ErrorLog, orvel::LogLevel::Error)

#undef NIMBREL_LOG_ENTRY

}  // namespace nimbrel
