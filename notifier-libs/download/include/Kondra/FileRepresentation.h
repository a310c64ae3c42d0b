// The path string's file-system representations: file references and specifications (the base's,
// so that the runtime library in the same process names items and volumes alike), and aliases and
// catalog records, which this system does not have.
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

// Alias records do not exist here: none is made, and none resolves.
struct AliasRecord;
using AliasHandle = AliasRecord**;
std::optional<std::string> PathStringFromAliasHandle(AliasHandle alias);
AliasHandle PathStringToAlias(const std::string& path);
AliasHandle PathStringToAliasMinimal(const std::string& path);

// The whole catalog record is not offered (its single members are): nothing.
std::optional<orvel::Value::Dictionary> CatalogInformations(const std::string& path);

}  // namespace kondra

#pragma GCC visibility pop
