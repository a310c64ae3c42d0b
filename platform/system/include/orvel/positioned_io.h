// Whole reads and writes at a file offset: pread and pwrite repeated over short counts and EINTR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

// Reads up to `size` bytes at `offset`, fewer only at the file's end: how many, or nothing on an
// error (errno says which).
std::optional<std::size_t> readUpToAt(int fd, uint64_t offset, void* data, std::size_t size);
// Reads exactly `size` bytes at `offset`; false on an error or on the file's end before them.
bool readAllAt(int fd, uint64_t offset, void* data, std::size_t size);
// Writes all `size` bytes at `offset`; false on an error, with errno saying which (ENOSPC where
// pwrite wrote nothing without one).
bool writeAllAt(int fd, uint64_t offset, const void* data, std::size_t size);
// The open file's size, or nothing when fstat fails.
std::optional<uint64_t> sizeOfOpenFile(int fd);

}  // namespace orvel

#pragma GCC visibility pop
