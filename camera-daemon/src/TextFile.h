// The daemon's small text files (list, port and pid files) are replaced whole,
// so a reader sees the old or the new content, never a part.
#pragma once

#include <string>

namespace nimbrel {

bool WriteTextFile(const std::string& path, const std::string& text);

}  // namespace nimbrel
