// Where the daemon's run files and the handler registration files live.
#pragma once

#include <string>

namespace nimbrel {

// Tests and demos run the daemon below a root folder that the configuration names; empty for
// the system's own places. Reading it moves no place of the reading process.
std::string NimbrelRunFolder(const std::string& root);
std::string NimbrelHandlerFolder();

}  // namespace nimbrel
