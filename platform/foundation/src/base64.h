// Base64 as the <data> elements of XML property lists carry it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orvel/value.h"

namespace orvel::detail {

std::string base64Encode(const Data& data);
// Whitespace is skipped; padding may be left off; anything else outside the
// alphabet, or '=' before the end, is an error (null).
std::optional<Data> base64Decode(std::string_view text);

}  // namespace orvel::detail
