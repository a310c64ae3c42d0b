// setupquery: the installer preferences file's value that the command line asks for.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orvel/value.h"

namespace setupquery {

// The text the tool prints for `arguments` (argv[1..], not empty) over the installer preferences;
// nothing, with the reason in *error, when the value asked for is no string.
std::optional<std::string> answer(const std::vector<std::string>& arguments,
                                  const orvel::Value::Dictionary& preferences, std::string* error);

// The tool's own place from argv[0]: standardized, against `currentFolder` when relative.
std::filesystem::path toolPath(const std::string& argv0, const std::filesystem::path& currentFolder);

}  // namespace setupquery
