// The tests that tell another installer of the maker among the running applications.
#include "OtherInstaller.h"

#include <strings.h>

#include <vector>

#include "Borrin/XStringLaunch.h"
#include "InstallerTools/InstallerPreferences.h"
#include "orvel/bundle.h"
#include "orvel/log.h"

namespace sologuard {

namespace {

// What the system answers for an item that is not there.
constexpr int kFileNotFoundResult = -43;

// A leading "/" is kept as a component of its own, so "/a/b" and "a/b" differ, while "/a//b/"
// gives "/", "a", "b" just as "/a/b" does.
std::vector<std::string> componentsOf(const std::string& path) {
    std::vector<std::string> components;
    if (!path.empty() && path.front() == '/') components.emplace_back("/");
    for (size_t at = 0; at < path.size();) {
        const size_t slash = path.find('/', at);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > at) components.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return components;
}

std::string makerIdentifier(const char* suffix) { return std::string(insttools::kMakerPrefix) + suffix; }

}  // namespace

bool isEqualFilePath(const std::string& one, const std::string& other) {
    if (one == other) return true;
    return componentsOf(one) == componentsOf(other);
}

bool isTallowinApp(const insttools::RunningApplication& application) {
    if (!application.identifier ||
        !application.identifier->starts_with(makerIdentifier(".installer.Tallowin")))
        return false;
    std::error_code ignored;
    // symlink_status looks at the entry itself, so a link counts even when its target is gone. A
    // failed lookup yields a status that exists() answers with false instead of throwing.
    return std::filesystem::exists(
        std::filesystem::symlink_status(application.bundlePath / "IsIndependent", ignored));
}

bool isVISEInstaller(const insttools::RunningApplication& application) {
    const auto plugIn = orvel::Bundle::open(application.bundlePath / "Contents/PlugIns/Brindlex.bundle");
    if (!plugIn) return false;
    const auto identifier = plugIn->identifier();
    return identifier &&
           ::strcasecmp(identifier->c_str(), makerIdentifier(".VISEPlugin.Brindlex").c_str()) == 0 &&
           isInBrowsableFolder(application.bundlePath);
}

bool isInBrowsableFolder(const std::filesystem::path& path) {
    // The walk starts at the parent, so the application's own package flag does not rule it out.
    // Package and invisible are tested before volume, so a folder that is both hidden and a volume
    // answers false.
    for (auto folder = path.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        const std::uint32_t flags = itemInfoFlags(folder);
        if (flags & (borrin::kLSItemInfoIsPackage | borrin::kLSItemInfoIsInvisible)) return false;
        if (flags & borrin::kLSItemInfoIsVolume) return true;
        // The parent of "/" is "/" again, so the empty-path condition alone would never end the
        // walk of an absolute path.
        if (folder == folder.root_path()) break;
    }
    return false;
}

std::uint32_t itemInfoFlags(const std::filesystem::path& path) {
    borrin::LSItemInfoRecord record{};
    if (!borrin::XStringLaunch::getLSItemInfoRecord(path.string(), &record, borrin::kLSRequestAllFlags)) {
        orvel::logFormatted(orvel::LogLevel::Warning, "LSCopyItemInfoForURL(file://%s) returned %i(0x%08X)",
                            path.c_str(), kFileNotFoundResult, unsigned(kFileNotFoundResult));
        // With no flags set, a folder neither rejects nor accepts in isInBrowsableFolder, and the
        // walk goes on to its parent.
        return 0;
    }
    return record.flags;
}

}  // namespace sologuard
