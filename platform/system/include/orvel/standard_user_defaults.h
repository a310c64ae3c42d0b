// The process's one shared set of user defaults, as a program and every library it loads see them.
#pragma once

#include <filesystem>
#include <string>

#include "orvel/user_defaults.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

// Whether a domain can name its file in the preferences folder (a plain file name).
bool isUsableDefaultsDomain(const std::string& name);

// The defaults domain of the program at `executable`: the identifier of the bundle it is the
// code of (<bundle>/Contents/MacOS/<program>) when that is a plain file name, else the
// program's file name.
std::string defaultsDomainOf(const std::filesystem::path& executable);

// The domain of this process's program (defaultsDomainOf its executable).
std::string standardDefaultsDomain();

// One object per process, made on first use in the user's preferences folder (under the paths
// root, so set the root before) for the domain of this program; null when the user's folders
// are unknown. Every caller shares it, so one library's writes are the next one's reads.
UserDefaults* standardUserDefaults();

}  // namespace orvel

#pragma GCC visibility pop
