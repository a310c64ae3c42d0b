/*
 * Walks the search folders and collects a row for each folder that has a listed extension, passes
 * the ownership checks and holds readable data. DiscoverModules first resolves the chosen module
 * to its device and inode, then runs the walk, whose callback FilterModulePath shares its state
 * through a Search. A chosen module the walk did not take is tried once more on its own, which
 * either adds it last or gives the reason for refusing it.
 */
#include "ModuleDiscovery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include <Borrin/FoundationExtensions.h>
#include <Borrin/XStringPath.h>
#include <orvel/log.h>

#include "CaseFolding.h"
#include "PathRules.h"
#include "ProtectedItems.h"
#include "TrustedOwner.h"

namespace sweeptor {
namespace {

// lstat does not follow a link in the last component, so a link to a folder has no identity here
// and is never taken as a module.
std::optional<Identity> FolderIdentity(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    return Identity{status.st_dev, status.st_ino};
}

// A dot counts only in the last component: "a.b/c" has no extension, while "a.b/c.d" gives "d".
std::string ExtensionOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot + 1);
}

// Every reason a module cannot be taken as it lies; empty when it can.
std::string ModuleRefusal(const std::string& folder, const std::optional<uid_t>& owner) {
    // Without a trusted owner nothing is checked, so every module passes.
    if (!owner) return {};
    std::string reason;
    if (!AncestorsTrusted(folder, *owner, &reason) || !ItemTrusted(folder, *owner, false, &reason) ||
        !ItemTrusted(folder + "/" + kDataFileName, *owner, false, &reason)) {
        return reason;
    }
    for (const char* tool : {kPreUninstall, kPostUninstall, kPostRunUninstallConfirm}) {
        if (!ItemTrusted(folder + "/" + tool, *owner, true, &reason)) return reason;
    }
    return {};
}

// Handed to the walk's callback as a bare pointer. `device` is set anew for each search folder,
// while the rows and chosenFound carry over from one folder to the next.
struct Search {
    const DiscoveryRequest& request;
    std::optional<Identity> chosen;
    dev_t device = 0;
    bool chosenFound = false;
    std::vector<ModuleRow> rows;
};

bool FilterModulePath(const std::string& root, const std::string& relative, void* userData) {
    Search& search = *static_cast<Search*>(userData);
    const std::string extension = ExtensionOf(relative);
    const auto& listed = search.request.extensions;
    if (extension.empty() || std::none_of(listed.begin(), listed.end(), [&](const std::string& wanted) {
            return EqualIgnoringCase(wanted, extension);
        })) {
        return true;
    }
    const std::string folder = root + "/" + relative;
    // The cheap extension test comes first, so items with other names cost no lstat.
    const auto identity = FolderIdentity(folder);
    // Links are listed by the walk but are no module; nor is a folder on another file system.
    if (!identity || identity->device != search.device) return true;
    if (const std::string refusal = ModuleRefusal(folder, search.request.trustedOwner); !refusal.empty()) {
        orvel::logLine(orvel::LogLevel::Warning, "module skipped, " + refusal);
        return true;
    }
    // Compared by device and inode, so the chosen module is recognised even when it was given by
    // another spelling of its path.
    const bool isChosen = search.chosen && *search.chosen == *identity;
    std::string reason;
    auto row = ReadModuleRow(folder, isChosen, &reason);
    if (!row) {
        orvel::logLine(orvel::LogLevel::Info, "no module at " + folder + ": " + reason);
        return true;
    }
    // Set only once the row has been read. A chosen module refused above stays "not found", so
    // DiscoverModules checks it again and can report why.
    search.chosenFound = search.chosenFound || isChosen;
    search.rows.push_back(std::move(*row));
    return true;
}

}  // namespace

std::optional<uid_t> TrustedOwnerOfThisProcess() {
    return geteuid() == 0 ? std::optional<uid_t>(0) : std::nullopt;
}

Discovery DiscoverModules(const DiscoveryRequest& request) {
    Discovery result;
    Search search{request, std::nullopt, 0, false, {}};
    std::optional<std::string> chosenPath;
    if (request.chosenModule) {
        std::string reason;
        chosenPath = NormalisedPath(borrin::XStringPath::expandingTilde(*request.chosenModule), &reason);
        if (chosenPath) search.chosen = FolderIdentity(*chosenPath);
        // An empty reason means the path was well formed but no folder lies there, or only a link.
        if (!search.chosen) {
            result.chosenRefused =
                *request.chosenModule + ": " + (reason.empty() ? "no module folder" : reason);
        }
    }
    for (const std::string& listed : request.searchFolders) {
        const auto folder = NormalisedPath(borrin::XStringPath::expandingTilde(listed));
        const auto identity = folder ? FolderIdentity(*folder) : std::nullopt;
        if (!identity) continue;
        // Must be set before the walk, since the callback drops folders on any other device.
        search.device = identity->device;
        borrin::XFileManager::enumerateSubpathsAtPath(&*folder, FilterModulePath, &search);
    }
    result.rows = std::move(search.rows);
    // Reached when the module lies outside the search folders, has an unlisted extension or was
    // refused during the walk. The extension is not asked for here, but the ownership checks are
    // the same.
    if (search.chosen && !search.chosenFound) {
        if (std::string refusal = ModuleRefusal(*chosenPath, request.trustedOwner); !refusal.empty()) {
            result.chosenRefused = *chosenPath + ": " + refusal;
        } else if (std::string reason; auto row = ReadModuleRow(*chosenPath, true, &reason)) {
            result.rows.push_back(std::move(*row));
        } else {
            result.chosenRefused = *chosenPath + ": " + reason;
        }
    }
    if (result.chosenRefused)
        orvel::logLine(orvel::LogLevel::Error, "module refused, " + *result.chosenRefused);
    return result;
}

}  // namespace sweeptor
