// The daemon's own commands on the Image Capture module, each run as a child
// process of the daemon: `Nimbrel startICA <module bundle>`,
// `Nimbrel stopICA <device path>`, `Nimbrel quitICA <module bundle>`.
#pragma once

#include <filesystem>
#include <string>

namespace nimbrel {

// The module's executable inside its bundle (Contents/MacOS/<bundle name>).
std::filesystem::path ModuleExecutable(const std::filesystem::path& bundle);

// Each returns the process's exit status.
int StartIcaCommand(const std::filesystem::path& bundle);
int StopIcaCommand(const std::filesystem::path& moduleBundle, const std::string& devicePath);
int QuitIcaCommand(const std::filesystem::path& bundle);

}  // namespace nimbrel
