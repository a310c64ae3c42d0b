/*
 * Hands each printf-style message, with its arguments, to the shared logger at warning level.
 */
#include "QNARecLog.h"

#include <cstdarg>

#include "orvel/log.h"

namespace QNARecLib2 {

void Log(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    orvel::logFormattedList(orvel::LogLevel::Warning, format, arguments);
    va_end(arguments);
}

}  // namespace QNARecLib2
