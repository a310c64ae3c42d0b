// Handing a file or an address to the desktop's opener (xdg-open), which shows it with the user's
// chosen program.
#pragma once

#include <filesystem>
#include <string>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

inline constexpr const char* kDesktopOpener = "/usr/bin/xdg-open";

// Starts `opener` with `target` as its one argument (no shell, this process's environment) and
// returns at once; openers that have ended are reaped on later calls. False, with the reason in
// `error`, when it could not be started.
bool openWithDesktop(const std::string& target, std::string* error = nullptr,
                     const std::filesystem::path& opener = kDesktopOpener);

}  // namespace orvel

#pragma GCC visibility pop
