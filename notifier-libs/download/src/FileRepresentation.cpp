#include "Kondra/FileRepresentation.h"

namespace kondra {

std::optional<std::string> PathStringFromFSRef(const orvel::FileReference* reference) {
    if (!reference || !orvel::statOf(*reference)) return std::nullopt;
    return reference->path;
}

bool PathStringToFSRef(const std::string& path, orvel::FileReference* reference) {
    if (!reference) return false;
    auto made = orvel::referenceTo(path);
    if (!made) return false;
    *reference = std::move(*made);
    return true;
}

bool PathStringToFSSpec(const std::string& path, orvel::FileSpecification* specification) {
    if (!specification) return false;
    auto made = orvel::specificationOf(path);
    if (!made) return false;
    *specification = std::move(*made);
    return true;
}

std::optional<std::string> PathStringFromAliasHandle(AliasHandle) { return std::nullopt; }
AliasHandle PathStringToAlias(const std::string&) { return nullptr; }
AliasHandle PathStringToAliasMinimal(const std::string&) { return nullptr; }

std::optional<orvel::Value::Dictionary> CatalogInformations(const std::string&) { return std::nullopt; }

}  // namespace kondra
