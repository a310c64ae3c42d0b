// Localised text tables (".strings" files): lines of "key" = "value"; with
// /* */ and // comments, in UTF-8 or in UTF-16 with a byte-order mark. A table
// kept as an XML or binary property list of strings reads as well.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

using StringsTable = std::map<std::string, std::string, std::less<>>;

struct StringsResult {
  std::optional<StringsTable> table;
  std::string error;  // empty when table is set; names the line of a syntax error
  explicit operator bool() const { return table.has_value(); }
};

StringsResult readStringsTable(std::span<const std::uint8_t> bytes);
StringsResult readStringsTable(std::string_view bytes);
StringsResult readStringsFile(const std::filesystem::path& path);

}  // namespace orvel

#pragma GCC visibility pop
