// Property lists the notifier reads and copies: from a file, as a deep copy, and from its user defaults.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orvel/plist.h"
#include "orvel/user_defaults.h"
#include "orvel/value.h"

namespace qn {

// The file's property list (XML or binary); nothing, with the reason in *error, when it cannot be read.
// `format` (when given) receives the form the file was in.
std::optional<orvel::Value> PropertyListFromContentsOfFile(const std::filesystem::path& path,
                                                           orvel::PlistFormat* format = nullptr,
                                                           std::string* error = nullptr);

// A deep copy made by writing the value as a binary property list and reading it back, so the copy
// holds only what a property-list file can keep. Nothing for a null value, or (with the reason in
// *error) for one no property-list file can hold, such as a string that is not UTF-8.
std::optional<orvel::Value> PropertyListFromPropertyList(const orvel::Value* value,
                                                         std::string* error = nullptr);

// A copy of the value the defaults hold under `key` (stored, else registered); nothing when absent.
std::optional<orvel::Value> PropertyListForKey(const orvel::UserDefaults& defaults, std::string_view key);

}  // namespace qn
