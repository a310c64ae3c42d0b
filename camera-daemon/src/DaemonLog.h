// The daemon's logging functions: formatted lines to the journal at the level each one names (orvel/log.h).
#pragma once

#include <string>
#include <string_view>

namespace nimbrel {

// Text from outside (a camera's name, a client's id) as a line may hold it: control characters as
// \xNN and the backslash doubled, so that a name can neither break a line nor fake an escape.
// Narrow text is UTF-8, where only bytes below 0x20 and 0x7F are control characters.
std::string Escaped(std::string_view text);
std::wstring Escaped(std::wstring_view text);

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
