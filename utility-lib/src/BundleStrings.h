// The localised string tables of a bundle and the property-list error line.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <orvel/bundle.h>
#include <orvel/strings_table.h>

namespace borrin {

// "<table>.strings" ("Localizable" for an empty name) for the first of the languages that has it.
std::optional<orvel::StringsTable> StringsTableOf(const orvel::Bundle& bundle, std::string_view table,
                                                  std::span<const std::string> languages);
// The line "CFPropertyListCreateFromXMLData:<error>" in the log.
void LogPropertyListError(const std::string& error);

}  // namespace borrin
