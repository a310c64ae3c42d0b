// A stand-in package lookup for the uninstaller's tests: one package owns one path.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "PackageOwner.h"

namespace sweeptor::test {

inline PackageOwnerLookup OwnedBy(const std::string& owned, const std::string& package) {
    return [owned, package](const std::vector<std::string>& paths) {
        std::vector<std::optional<std::string>> owners;
        for (const std::string& path : paths)
            owners.push_back(path == owned ? std::optional<std::string>(package) : std::nullopt);
        return owners;
    };
}

}  // namespace sweeptor::test
