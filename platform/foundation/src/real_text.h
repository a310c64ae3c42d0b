// The text form of reals shared by the XML writer and descriptions: the
// shortest text that reads back to the same double, and nan/+infinity/-infinity.
#pragma once

#include <string>

namespace orvel::detail {

std::string realText(double d);

}  // namespace orvel::detail
