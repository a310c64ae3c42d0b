// The daemon's logging function: a formatted line to the journal at debug level (orvel/log.h).
#pragma once

namespace nimbrel {

void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The second entry of the same form, for lines that belong to no single camera; also at debug level.
void TraceLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace nimbrel
