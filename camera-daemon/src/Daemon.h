// Nimbrel running as the daemon: start, the run loop, the transport's device
// reports and the shutdown.
#pragma once

#include "Nimbrel/NimbrelConfig.h"

#include <filesystem>

namespace nimbrel {

// Runs the daemon until a signal or a quit request stops it; the exit status.
int RunDaemon(const NimbrelConfig& config, const std::filesystem::path& ownPath);

}  // namespace nimbrel
