// The record library's log lines, to the system log; each message names the library itself.
#pragma once

namespace QNARecLib2 {

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace QNARecLib2
