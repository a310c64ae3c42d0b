// The earlier edition's logger as an object given where its lines go, and its line for a caught
// exception.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <exception>

namespace borrin::edition1 {

using SystemLogWriter = void (*)(int priority, const char* line);

// The members of the earlier edition's logger, writing through `writer`; the process-wide priority
// and preprocess hook apply as they do to the exported functions, which use one writing to syslog.
class Edition1Log {
public:
    explicit Edition1Log(SystemLogWriter writer) : m_writer(writer) {}

    void Core(const char* function, std::uint64_t line, const char* format, ...) const;
    void Corev(const char* function, std::uint64_t line, const char* format, va_list arguments) const;
    void String(const char* function, std::uint64_t line, const char* text) const;
    void MainArguments(std::int32_t count, const char* const* vector) const;
    // "unexpected exception: name[<type>] reason[<what()>]", as the earlier edition's members log it.
    void UnexpectedException(const char* function, std::uint64_t line, const std::exception& exception) const;

private:
    SystemLogWriter m_writer;
};

// The same line, written to syslog.
void LogUnexpectedException(const char* function, std::uint64_t line, const std::exception& exception);

}  // namespace borrin::edition1
