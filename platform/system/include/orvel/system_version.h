// The name and version of the operating system this runs on.
#pragma once

#include <optional>
#include <string>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

// The system version every program of the suite is told where it asks in the old four-digit
// binary-coded decimal form (10.9.9): past every release whose behaviour the programs tell apart.
inline constexpr unsigned kClassicSystemVersion = 0x1099;

struct SystemVersion {
  std::string productName;     // "Debian GNU/Linux"
  std::string productVersion;  // "12"
};

// From the facts file (paths::systemVersionFile(): ProductName and ProductVersion strings) when it
// is there, else from NAME and VERSION_ID of /etc/os-release (or /usr/lib/os-release), all below
// the paths root. Nothing when no source gives a version.
std::optional<SystemVersion> readSystemVersion();

// NAME and VERSION_ID of os-release text (KEY=value lines, values optionally quoted).
SystemVersion systemVersionFromOsRelease(std::string_view text);

}  // namespace orvel

#pragma GCC visibility pop
