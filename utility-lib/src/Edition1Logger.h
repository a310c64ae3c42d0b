// The system-log seam of the earlier edition's logger.
#pragma once

namespace borrin::edition1 {

using SystemLogWriter = void (*)(int priority, const char* line);
// Null goes back to syslog.
void SetSystemLogWriterForTesting(SystemLogWriter writer);

}  // namespace borrin::edition1
