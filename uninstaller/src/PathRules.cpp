/*
 * Decides by text alone what a module's path may name; nothing here touches the file system. Paths
 * are first brought to one normal form, because the later checks compare plain strings and would
 * miss "/usr//lib/". The folder tables feed both the yes-or-no check and the list of paths with
 * reasons, so an entry added to a table reaches both.
 */
#include "PathRules.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace sweeptor {
namespace {

constexpr std::array<std::string_view, 21> kSystemFolders = {
    "/",    "/bin", "/boot", "/dev",  "/etc", "/home", "/lib", "/lib32", "/lib64", "/libx32", "/media",
    "/mnt", "/opt", "/proc", "/root", "/run", "/sbin", "/srv", "/sys",   "/tmp",   "/usr"};
constexpr std::array<std::string_view, 4> kVarFolders = {"/var", "/var/lib", "/var/log", "/var/tmp"};
// The prefix's main folders, as the suite lays them out.
constexpr std::array<std::string_view, 8> kPrefixFolders = {"",     "/bin",   "/lib",       "/lib/orvel",
                                                            "/etc", "/share", "/share/doc", "/sbin"};

// Returns false so that a caller can fail in one statement; IsSystemFolder negates it, because
// there the reason goes with the answer true.
bool Refuse(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

std::optional<std::string> RefusedPath(std::string* error, const char* text) {
    Refuse(error, text);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> NormalisedPath(const std::string& path, std::string* error) {
    if (path.empty() || path.front() != '/') return RefusedPath(error, "not an absolute path");
    if (path.size() > kMaxPathBytes) return RefusedPath(error, "path too long");
    if (path.find('\0') != std::string::npos) return RefusedPath(error, "NUL in path");
    std::string normal;
    std::size_t start = 0;
    while (start <= path.size()) {
        // The end of the text closes a component as a slash does: "/a//b/./" splits into "", "a",
        // "", "b", "." and "", which leaves "/a/b".
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = std::string_view(path).substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        // Refused rather than resolved: after a link, ".." leads to the parent of the link's
        // target, which the text does not show.
        if (part == "..") return RefusedPath(error, "\"..\" in path");
        if (part.size() > kMaxNameBytes) return RefusedPath(error, "name too long");
        normal += '/';
        normal += part;
    }
    // Nothing but slashes and dots, as in "/./", is the root.
    return normal.empty() ? std::string("/") : normal;
}

bool IsSystemFolder(const std::string& normalised, const ProtectedFolders& folders, std::string* error) {
    if (normalised.starts_with("/proc/")) return !Refuse(error, "an entry through /proc");
    const auto is = [&](std::string_view folder) { return normalised == folder; };
    if (std::any_of(kSystemFolders.begin(), kSystemFolders.end(), is) ||
        std::any_of(kVarFolders.begin(), kVarFolders.end(), is)) {
        return !Refuse(error, "a system folder");
    }
    // Every folder directly in /usr (/usr/lib, /usr/share, /usr/local, ...).
    if (normalised.starts_with("/usr/") && normalised.find('/', 5) == std::string::npos) {
        // "/usr/share" has no slash after "/usr/" and is refused here; "/usr/share/app" has one
        // and goes on to the checks below.
        return !Refuse(error, "a system folder");
    }
    // A protected folder without a normal form becomes empty text, which equals no normalised
    // path.
    const auto normalOf = [](const std::string& path) {
        return NormalisedPath(path).value_or(std::string());
    };
    const std::string prefix = normalOf(folders.prefix);
    if (!prefix.empty()) {
        for (const std::string_view folder : kPrefixFolders) {
            // Prefix "/opt/x" gives "/opt/x", "/opt/x/bin" and so on; for the prefix "/" the
            // table's entry stands alone, since joining would give "//bin".
            if (normalised == (prefix == "/" ? std::string(folder) : prefix + std::string(folder))) {
                return !Refuse(error, "a main folder of the suite's prefix");
            }
        }
    }
    if (!folders.receiptsFolder.empty() && normalised == normalOf(folders.receiptsFolder)) {
        return !Refuse(error, "the receipts folder");
    }
    for (const std::string& home : folders.homes) {
        if (!home.empty() && normalised == normalOf(home)) return !Refuse(error, "a home folder");
    }
    return false;
}

// The paths need not exist and may repeat, as "/bin" does when the prefix is "/"; a folder without
// a normal form is left out.
std::vector<std::pair<std::string, std::string>> SystemFolderPaths(const ProtectedFolders& folders) {
    std::vector<std::pair<std::string, std::string>> paths;
    for (const std::string_view folder : kSystemFolders) paths.emplace_back(folder, "a system folder");
    for (const std::string_view folder : kVarFolders) paths.emplace_back(folder, "a system folder");
    if (const auto prefix = NormalisedPath(folders.prefix)) {
        for (const std::string_view folder : kPrefixFolders) {
            paths.emplace_back(
                *prefix == "/" ? std::string(folder.empty() ? "/" : folder) : *prefix + std::string(folder),
                "a main folder of the suite's prefix");
        }
    }
    if (const auto receipts = NormalisedPath(folders.receiptsFolder))
        paths.emplace_back(*receipts, "the receipts folder");
    for (const std::string& home : folders.homes) {
        if (const auto normal = NormalisedPath(home)) paths.emplace_back(*normal, "a home folder");
    }
    return paths;
}

// The match does not stop at a slash: with "/opt/app/data" kept, "/opt/app" and "/opt/app/da" are
// covered, while "/opt/app/data/x" is not.
bool CoversProtectedPath(const std::string& normalised, const std::vector<std::string>& protectedPaths) {
    return std::any_of(protectedPaths.begin(), protectedPaths.end(),
                       [&](const std::string& kept) { return kept.starts_with(normalised); });
}

}  // namespace sweeptor
