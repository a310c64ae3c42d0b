// The daemon's logging function: it formats its message for nobody, as the
// daemon has always done, and keeps the call sites that say what happens.
#pragma once

void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
