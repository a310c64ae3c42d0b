// The path string's file-system representations: file references, specifications and alias records
// (the base's, so that the runtime library and the utility library in the same process name items,
// volumes and aliases alike), and catalog records, which are not offered whole.
#pragma once

#include <optional>
#include <string>

#include "orvel/file_items.h"
#include "orvel/value.h"

#pragma GCC visibility push(default)  // the module offers this family to its host

namespace kondra {

// The path of the referenced item; nothing for a null reference or when the item has gone.
std::optional<std::string> PathStringFromFSRef(const orvel::FileReference* reference);
// Fills `reference` for the existing item at the path; false for a null destination or no item.
bool PathStringToFSRef(const std::string& path, orvel::FileReference* reference);
// Fills `specification` for the existing item at the path; false for a null destination, no item
// or a name too long for a specification.
bool PathStringToFSSpec(const std::string& path, orvel::FileSpecification* specification);

// The path of the item the alias names (links resolved), while one is there; nothing for a null
// alias or when the item has gone.
std::optional<std::string> PathStringFromAliasHandle(const orvel::AliasRecord* alias);
// The alias of the existing item at the path; nothing when there is none. The base's record holds
// where the item is and which it is, all a full alias can carry here, so both are the same record.
std::optional<orvel::AliasRecord> PathStringToAlias(const std::string& path);
std::optional<orvel::AliasRecord> PathStringToAliasMinimal(const std::string& path);

// The whole catalog record is not offered (its single members are): nothing.
std::optional<orvel::Value::Dictionary> CatalogInformations(const std::string& path);

}  // namespace kondra

#pragma GCC visibility pop
