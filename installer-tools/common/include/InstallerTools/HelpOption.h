// "--help", answered alike by every installer tool and application.
#pragma once

#include <string_view>

namespace insttools {

// When the first argument is exactly "--help": prints the usage on standard output and answers
// true; the caller then exits with 0. Only the first argument counts, as later ones may be values
// (the command loginrun runs, an operation's name).
bool answeredHelp(int argc, const char* const* argv, std::string_view usage);

}  // namespace insttools
