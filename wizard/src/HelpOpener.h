// Opens the help book with the desktop's opener (xdg-open), started without a shell.
#pragma once

#include <filesystem>

namespace lumetra {

// Starts the opener on the page and returns at once; openers that ended are reaped on later calls.
// False when the opener could not be started.
bool openWithDesktop(const std::filesystem::path& page);

}  // namespace lumetra
