// Fills a localised format that takes one object ("%@", or "%1$@") with a text; "%%" is a percent
// sign. Anything else stays as it is: the formats come from files, never from printf.
#pragma once

#include <string>
#include <string_view>

namespace lumetra {

std::string formatWithObject(std::string_view format, std::string_view object);

}  // namespace lumetra
