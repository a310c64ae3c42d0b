// The test that a name from a caller or a file is one file name within its folder.
#pragma once

#include <string>

namespace borrin {

// No separator, no NUL, not "." or "..": the name cannot lead out of the folder it is taken in.
inline bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace borrin
