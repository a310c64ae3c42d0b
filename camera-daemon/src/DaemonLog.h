// The daemon's logging functions: formatted lines to the journal at the level each one names (orvel/log.h).
#pragma once

#include <orvel/log.h>

namespace nimbrel {

// Text from outside (a camera's name, a client's id) goes into a line through orvel::escapedForLog
// (orvel/log.h), given as UTF-8 with "%s".

// What only a developer following a run reads.
void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The second entry of the same form, for lines that belong to no single camera; also at debug level.
void TraceLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The daemon's course: starting, ending, cameras coming and going.
void InfoLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Something refused or done without, while the daemon goes on as usual.
void WarningLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Something the daemon needed that failed.
void ErrorLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace nimbrel
