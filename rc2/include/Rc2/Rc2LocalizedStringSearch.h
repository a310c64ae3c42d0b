// The search of one text over several strings tables and bundles, made of the single lookup.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "orvel/bundle.h"

using Rc2TableList = std::optional<std::vector<std::string>>;
using Rc2BundleList = std::optional<std::vector<orvel::Bundle>>;

// For each bundle: its tables, then its default table; then the main bundle's tables, then its
// default table. The first answer that differs from the key wins; otherwise the key. No key: none.
std::optional<std::string> Rc2LocalizedStringSearch(const std::optional<std::string>& key,
                                                    const Rc2TableList& tables, const Rc2BundleList& bundles,
                                                    const char* comment = nullptr);

// The single lookup the search asks (key, table or null for the default, bundle or null for the
// main bundle). Tests put a recording one in place for the life of this object.
using Rc2StringLookup = std::function<std::optional<std::string>(
    const std::optional<std::string>& key, const char* table, const orvel::Bundle* bundle)>;

class Rc2ScopedStringLookup {
public:
    explicit Rc2ScopedStringLookup(Rc2StringLookup lookup);
    ~Rc2ScopedStringLookup();
    Rc2ScopedStringLookup(const Rc2ScopedStringLookup&) = delete;
    Rc2ScopedStringLookup& operator=(const Rc2ScopedStringLookup&) = delete;

private:
    Rc2StringLookup previous_;
};
