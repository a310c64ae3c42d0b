/*
 * Converts between path strings and the library's file references, specifications and alias
 * records. Each function checks its input, asks the library, and reports a failure as an empty
 * optional or false instead of throwing one of its own.
 */
#include "Kondra/FileRepresentation.h"

namespace kondra {

std::optional<std::string> PathStringFromFSRef(const orvel::FileReference* reference) {
    // The reference's path is handed out only if the file can still be looked up now, not merely
    // when the reference was made.
    if (!reference || !orvel::statOf(*reference)) return std::nullopt;
    return reference->path;
}

bool PathStringToFSRef(const std::string& path, orvel::FileReference* reference) {
    if (!reference) return false;
    auto made = orvel::referenceTo(path);
    // On failure the caller's object is left untouched, here and in PathStringToFSSpec.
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

std::optional<std::string> PathStringFromAliasHandle(const orvel::AliasRecord* alias) {
    if (!alias) return std::nullopt;
    const auto resolved = orvel::resolveAlias(*alias);
    if (!resolved) return std::nullopt;
    // The resolved path goes through a reference so that PathStringFromFSRef applies its own check
    // to it.
    const auto reference = orvel::referenceTo(*resolved);
    if (!reference) return std::nullopt;
    return PathStringFromFSRef(&*reference);
}

std::optional<orvel::AliasRecord> PathStringToAlias(const std::string& path) {
    if (path.empty()) return std::nullopt;
    return orvel::aliasRecordOf(path);
}

std::optional<orvel::AliasRecord> PathStringToAliasMinimal(const std::string& path) {
    return PathStringToAlias(path);
}

std::optional<orvel::Value::Dictionary> CatalogInformations(const std::string&) { return std::nullopt; }

}  // namespace kondra
