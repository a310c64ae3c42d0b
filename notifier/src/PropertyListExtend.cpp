// Property lists from files, deep copies and the user defaults.
#include "QNPropertyListExtend.h"

namespace qn {

// The out-parameters are optional and split by outcome: error is set when the read fails, format
// when it succeeds, so a caller's format keeps its old content after a failure.
std::optional<orvel::Value> PropertyListFromContentsOfFile(const std::filesystem::path& path,
                                                           orvel::PlistFormat* format, std::string* error) {
    orvel::PlistResult read = orvel::readPlistFile(path);
    if (!read) {
        if (error != nullptr) *error = read.error;
        return std::nullopt;
    }
    if (format != nullptr) *format = read.format;
    return std::move(read.value);
}

// The copy is made by writing the value as a binary property list and reading those bytes back, so
// it shares nothing with the source. A null value gives nullopt and leaves error untouched.
std::optional<orvel::Value> PropertyListFromPropertyList(const orvel::Value* value, std::string* error) {
    if (value == nullptr) return std::nullopt;
    const auto bytes = orvel::writeBinaryPlist(*value, error);
    if (!bytes) return std::nullopt;
    orvel::PlistResult read = orvel::readBinaryPlist(*bytes);
    if (!read && error != nullptr) *error = read.error;
    return std::move(read.value);
}

std::optional<orvel::Value> PropertyListForKey(const orvel::UserDefaults& defaults, std::string_view key) {
    return defaults.value(key);
}

}  // namespace qn
