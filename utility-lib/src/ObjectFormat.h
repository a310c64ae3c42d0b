// printf formatting with the object directive %@, shared by the CF and NS formatters.
#pragma once

#include <cstdarg>
#include <optional>
#include <string>

namespace borrin {

// Nothing for a malformed directive or %n. Arguments are taken in order or all by position
// (%2$@ %1$@, stars as *3$); %C takes a UTF-16 unit and %S a zero-terminated run of them.
std::optional<std::string> FormatWithObjects(const char* format, va_list arguments);
// Whether the format holds a %n directive (which writes through a pointer argument).
bool FormatWritesCount(const char* format);

}  // namespace borrin
