// Copying a range of one open file into another without passing it through the process's memory.
#pragma once

#include <cstdint>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

// Copies `length` bytes from `source` at `sourceOffset` to `target` at `targetOffset`, with the
// kernel's copy_file_range (which shares extents where the file system can) and, where that is not
// available between the two files, through a fixed buffer. The files' own offsets are not used or
// moved. False, with errno set, when a read or write fails or the source ends before `length`.
bool copyFileRange(int source, std::uint64_t sourceOffset, int target, std::uint64_t targetOffset,
                   std::uint64_t length);

}  // namespace orvel

#pragma GCC visibility pop
