// The daemon's logging function: a formatted line to the journal at debug level (orvel/log.h).
#pragma once

void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
