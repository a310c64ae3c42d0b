// Messages to the suite's own programs (the Image Capture module and the
// message tool): the launch event, the drop-device event with a device path,
// and the message tool's numbered messages.
//
// They travel over the platform core's local messages, which have not landed
// yet; until then no message is delivered and every send reports failure.
#pragma once

#include "orvel/processes.h"

#include <string_view>

enum class ModuleMessage { Launch, DropDevice, ToolMessage };

// 0 when delivered; otherwise a non-zero error code.
int SendModuleMessage(const orvel::ProcessInfo& target, ModuleMessage message, std::string_view argument);
