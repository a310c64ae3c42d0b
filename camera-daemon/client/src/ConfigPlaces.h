// Where the daemon's run files and the handler registration files live.
#pragma once

#include <string>

namespace nimbrel {

// Tests and demos run below a root folder that the configuration names;
// empty for the system's own places.
void ApplyConfigRoot(const std::string& root);
std::string NimbrelRunFolder();
std::string NimbrelHandlerFolder();

}  // namespace nimbrel
