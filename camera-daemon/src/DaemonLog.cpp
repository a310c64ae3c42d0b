#include "DaemonLog.h"

#include <orvel/log.h>

#include <cstdarg>

namespace nimbrel {

void DebugLog(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    orvel::logFormattedList(orvel::LogLevel::Debug, format, arguments);
    va_end(arguments);
}

void TraceLog(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    orvel::logFormattedList(orvel::LogLevel::Debug, format, arguments);
    va_end(arguments);
}

}  // namespace nimbrel
