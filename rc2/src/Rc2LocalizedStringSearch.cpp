/*
 * Looks a key up in each bundle in turn, trying the listed tables before the default one, then
 * repeats that walk without a bundle. The first answer that differs from the key wins, and the key
 * itself is the fallback. Single lookups go to g_lookup when one is installed, which
 * Rc2ScopedStringLookup does for its lifetime.
 */
#include "Rc2/Rc2LocalizedStringSearch.h"

#include "Adapter/AppUtilities.h"

namespace rc2 {
namespace {

Rc2StringLookup g_lookup;

std::optional<std::string> LookUp(const std::optional<std::string>& key, const char* table,
                                  const orvel::Bundle* bundle) {
    if (g_lookup) return g_lookup(key, table, bundle);
    return lumetra::Rc2LocalizedString(key, table, bundle);
}

}  // namespace
}  // namespace rc2

std::optional<std::string> Rc2LocalizedStringSearch(const std::optional<std::string>& key,
                                                    const Rc2TableList& tables, const Rc2BundleList& bundles,
                                                    const char* /*comment*/) {
    if (!key) return std::nullopt;
    // A translation equal to its key cannot be told from a missing one, so the search goes on.
    auto translated = [&key](const char* table, const orvel::Bundle* bundle) -> std::optional<std::string> {
        auto answer = rc2::LookUp(key, table, bundle);
        if (answer && *answer != *key) return answer;
        return std::nullopt;
    };
    auto inTablesThenDefault = [&](const orvel::Bundle* bundle) -> std::optional<std::string> {
        if (tables) {
            for (const auto& table : *tables) {
                if (auto answer = translated(table.c_str(), bundle)) return answer;
            }
        }
        return translated(nullptr, bundle);
    };
    if (bundles) {
        for (const auto& bundle : *bundles) {
            if (auto answer = inTablesThenDefault(&bundle)) return answer;
        }
    }
    // With two bundles and two tables, an untranslated key costs nine lookups: three for each
    // bundle and three here.
    if (auto answer = inTablesThenDefault(nullptr)) return answer;
    return key;
}

// Saves the lookup it replaces, so nested scopes must end in reverse order for the right one to
// come back.
Rc2ScopedStringLookup::Rc2ScopedStringLookup(Rc2StringLookup lookup) : previous_(std::move(rc2::g_lookup)) {
    rc2::g_lookup = std::move(lookup);
}

Rc2ScopedStringLookup::~Rc2ScopedStringLookup() { rc2::g_lookup = std::move(previous_); }
