// Values of desktop entry files (launchers, autostart entries): the escapes of a string value and
// the quoting of the arguments of an Exec key.
#pragma once

#include <span>
#include <string>
#include <string_view>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

// A string value as the file holds it: the backslash doubled; line feed, tab and carriage return as
// \n, \t and \r; a leading space as \s (it would be taken for space around the '='). Other
// control characters have no form in a value: the caller refuses text that holds them.
std::string desktopEntryValue(std::string_view text);

// One argument of an Exec key, before the value's escapes: '%' doubled (a field code otherwise);
// an argument that is empty or holds a reserved character (blanks, quotes, the backslash, the
// shell's ><~|&;$*?#()`) in double quotes, inside which '"', '`', '$' and '\' take a backslash.
std::string desktopExecArgument(std::string_view argument);

// The value of an Exec key that runs `command`: each argument quoted as it needs, joined by
// spaces, then escaped as a string value (so a backslash in a quoted argument is written as four).
std::string desktopExecValue(std::span<const std::string> command);

}  // namespace orvel

#pragma GCC visibility pop
