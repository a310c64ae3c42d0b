// What makes a running application another installer of the maker: Tallowin, or a VISE installer
// carrying the maker's plug-in from a folder a person browses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "InstallerTools/RunningApplications.h"

namespace sologuard {

// Equal text, else equal path components (a repeated or trailing "/" makes no component),
// compared case-sensitively without resolving "." or "..".
bool isEqualFilePath(const std::string& one, const std::string& other);

// The application's bundle identifier begins with the maker's Tallowin identifier and its bundle
// folder holds a file "IsIndependent".
bool isTallowinApp(const insttools::RunningApplication& application);

// The application's bundle holds Contents/PlugIns/Brindlex.bundle with the maker's identifier (in
// any capitals), and the application lies in a browsable folder.
bool isVISEInstaller(const insttools::RunningApplication& application);

// Walks up from the path's folder: a package or invisible folder answers false, a volume true; a
// walk reaching the root without meeting a volume answers false.
bool isInBrowsableFolder(const std::filesystem::path& path);

// The item's kind flags (package, invisible, volume...); 0, logged, when nothing answers for it.
std::uint32_t itemInfoFlags(const std::filesystem::path& path);

}  // namespace sologuard
