// The daemon's own path in the form a shell command line takes it unquoted.
#pragma once

#include <optional>
#include <string>

namespace nimbrel {

// Longest own path kept, in bytes, after escaping.
constexpr size_t kOwnPathMax = 511;

// The path with a backslash before every space; nothing when the result would be longer than
// kOwnPathMax (a cut path would name another program). Only spaces are escaped: the daemon
// itself starts its commands with argument vectors, never through a shell.
std::optional<std::string> EscapeSpaces(const std::string& path);

}  // namespace nimbrel
