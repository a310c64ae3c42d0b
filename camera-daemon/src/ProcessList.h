// The running processes as the daemon's commands look them up: a process id and the kernel's
// short command name each.
#pragma once

#include <orvel/processes.h>

#include <optional>
#include <vector>

namespace nimbrel {

// Every process this one may look at (as root: all of them), from the base's process list.
// Nothing when the list cannot be read: it always holds the calling process itself.
std::optional<std::vector<orvel::ProcessInfo>> GetProcessList();

}  // namespace nimbrel
