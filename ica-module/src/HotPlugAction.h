// The application the user chose to start when a camera connects (HotPlugActionPath).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kavrel {

// The per-host preferences' identifier (orvel::hostIdentifier); nothing when it is unusable.
std::optional<std::string> HostIdentifier();
// The program the preference names: nothing for "No application", an empty or missing value;
// an application bundle gives its executable.
std::optional<std::filesystem::path> HotPlugApplication();
// Starts it, with an argument vector and in its own session, as no child of the module (so never
// its zombie); a failure to start is not the open's.
void OpenHotPlugApplication();

}  // namespace kavrel
