// Reading a whole small file, as the readers of property lists and strings
// tables need it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "orvel/value.h"

namespace orvel::detail {

// The bytes of a regular file of at most max_size bytes; null with *error set
// otherwise. A FIFO or device at the path is refused without blocking on it.
std::optional<Data> read_regular_file(const std::filesystem::path& path, std::uintmax_t max_size,
                                      std::string& error);

}  // namespace orvel::detail
