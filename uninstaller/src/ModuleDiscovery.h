// Finding the product modules: folders with a listed extension below the search folders, on the
// search folder's own file system, never through a link; as root only the modules root alone could
// have written count.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "ModuleRow.h"

namespace sweeptor {

struct DiscoveryRequest {
    std::vector<std::string> searchFolders;
    std::vector<std::string> extensions;  // matched ignoring case
    std::optional<std::string> chosenModule;
    // The owner whose modules count beside root's; none lists every module (a user's own run).
    std::optional<uid_t> trustedOwner;
};

struct Discovery {
    std::vector<ModuleRow> rows;  // search order; the chosen module enabled, and last when found apart
    // Set when a module was chosen and cannot be taken, with the reason.
    std::optional<std::string> chosenRefused;
};

Discovery DiscoverModules(const DiscoveryRequest& request);

// The owner whose modules count in this process: root's alone when running as root, none otherwise.
std::optional<uid_t> TrustedOwnerOfThisProcess();

}  // namespace sweeptor
