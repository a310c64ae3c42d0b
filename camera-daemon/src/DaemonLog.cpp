#include "DaemonLog.h"

#include <locale.h>

#include <orvel/log.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <type_traits>

namespace nimbrel {

namespace {

// Wide text (camera names) is written as UTF-8 whatever the process's locale: in the C locale a
// name that is not ASCII would fail the whole line.
class Utf8Formatting {
public:
    Utf8Formatting() : m_locale(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0))) {
        if (m_locale != locale_t(0)) m_previous = uselocale(m_locale);
    }
    ~Utf8Formatting() {
        if (m_locale == locale_t(0)) return;
        uselocale(m_previous);
        freelocale(m_locale);
    }
    Utf8Formatting(const Utf8Formatting&) = delete;
    Utf8Formatting& operator=(const Utf8Formatting&) = delete;

private:
    locale_t m_locale;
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

template <typename Ch>
std::basic_string<Ch> EscapedText(std::basic_string_view<Ch> text) {
    std::basic_string<Ch> escaped;
    escaped.reserve(text.size());
    for (Ch c : text) {
        const auto code = static_cast<std::make_unsigned_t<Ch>>(c);
        const bool control = code < 0x20 || code == 0x7F || (sizeof(Ch) > 1 && code >= 0x80 && code <= 0x9F);
        if (c == Ch('\\')) {
            escaped += {Ch('\\'), Ch('\\')};
        } else if (control) {
            constexpr char kDigits[] = "0123456789abcdef";
            escaped += {Ch('\\'), Ch('x'), Ch(kDigits[code >> 4]), Ch(kDigits[code & 0xF])};
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace

std::string Escaped(std::string_view text) { return EscapedText(text); }
std::wstring Escaped(std::wstring_view text) { return EscapedText(text); }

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
