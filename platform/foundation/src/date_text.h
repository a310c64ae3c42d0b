// The ISO 8601 text form of dates in XML property lists ("2001-01-01T00:00:00Z").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orvel/value.h"

namespace orvel::detail {

// Whole seconds, UTC, as XML property lists carry them; null for dates outside
// the years 0001 to 9999, which the form cannot express.
std::optional<std::string> formatIso8601(Date date);
// Reads YYYY-MM-DDTHH:MM:SSZ; null for anything else or an impossible date.
std::optional<Date> parseIso8601(std::string_view text);

}  // namespace orvel::detail
