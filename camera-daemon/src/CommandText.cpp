/*
 * Puts a backslash before each space. The limit applies to the escaped text: "a b" counts as 4.
 */
#include "CommandText.h"

namespace nimbrel {

std::optional<std::string> EscapeSpaces(const std::string& path) {
    std::string escaped;
    escaped.reserve(path.size());
    for (char c : path) {
        if (c == ' ') escaped += '\\';
        escaped += c;
    }
    if (escaped.size() > kOwnPathMax) return std::nullopt;
    return escaped;
}

}  // namespace nimbrel
