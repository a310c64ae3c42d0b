// printf formatting with the object directive %@, shared by the CF and NS formatters.
#pragma once

#include <cstdarg>
#include <optional>
#include <string>

namespace borrin {

// Nothing for a malformed directive or %n.
std::optional<std::string> FormatWithObjects(const char* format, va_list arguments);

}  // namespace borrin
