// The system-log seam of the earlier edition's logger, and its line for a caught exception.
#pragma once

#include <cstdint>
#include <exception>

namespace borrin::edition1 {

// "unexpected exception: name[<type>] reason[<what()>]", as the earlier edition's members log it.
void LogUnexpectedException(const char* function, std::uint64_t line, const std::exception& exception);

using SystemLogWriter = void (*)(int priority, const char* line);
// Null goes back to syslog.
void SetSystemLogWriterForTesting(SystemLogWriter writer);

}  // namespace borrin::edition1
