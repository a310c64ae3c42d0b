/*
 * Passes on the base library's process list, with an empty list turned into nullopt.
 */
#include "ProcessList.h"

namespace nimbrel {

std::optional<std::vector<orvel::ProcessInfo>> GetProcessList() {
    std::vector<orvel::ProcessInfo> processes = orvel::listProcesses();
    if (processes.empty()) return std::nullopt;
    return processes;
}

}  // namespace nimbrel
