// Whether a volume is short of free space.
#pragma once

#include <string>

namespace ovv {

// Whether the volume holding `path` has less than 100 MiB free for this process; false
// when that cannot be read. The copy and move rules ask it after a failure.
bool HasLittleFreeSpace(const std::string& path);

}  // namespace ovv
