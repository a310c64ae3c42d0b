// Messages to the suite's own programs (the Image Capture module and the
// message tool), as local-message notifications to one found process: the
// launch event "laun", the drop-device event "UNPL" with the device path, and
// the message tool's "OLMm" with its number.
#pragma once

#include "orvel/processes.h"

#include <string_view>

namespace nimbrel {

enum class ModuleMessage { Launch, DropDevice, ToolMessage };

// 0 when the process took the message; otherwise a non-zero error code.
int SendModuleMessage(const orvel::ProcessInfo& target, ModuleMessage message, std::string_view argument);

}  // namespace nimbrel
