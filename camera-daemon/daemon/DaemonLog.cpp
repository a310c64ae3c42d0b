/*
 * Drops its messages: nothing is formatted or written.
 */
#include "DaemonLog.h"

void DebugLog(const char*, ...) {}
