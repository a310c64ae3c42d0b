// Reading a whole small file: regular files only, up to a size cap.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "orvel/unique_fd.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

// The bytes of the regular file at `path`, of at most `max_bytes` bytes. Null with *error set
// (when given) for a missing or unreadable file, one that is larger, and anything that is no
// regular file: a FIFO or device at the path is refused without blocking on it.
std::optional<std::string> readSmallFile(const std::filesystem::path& path, std::uintmax_t max_bytes,
                                         std::string* error = nullptr);

// The same checks without the read, for a reader that takes a descriptor (a parser that streams):
// the open file, or an empty descriptor with *error set.
UniqueFd openSmallFile(const std::filesystem::path& path, std::uintmax_t max_bytes,
                       std::string* error = nullptr);

}  // namespace orvel

#pragma GCC visibility pop
