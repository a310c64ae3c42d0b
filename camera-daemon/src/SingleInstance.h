// Refusing to run twice: another process of this executable whose control
// port answers is a running daemon.
#pragma once

#include <filesystem>

namespace nimbrel {

bool AnotherDaemonRuns(const std::filesystem::path& ownPath, int port);

}  // namespace nimbrel
