// startlist: adds and removes login items (XDG autostart entries) for the installer.
#include <cstdio>
#include <cstdlib>

#include "InstallerTools/HelpOption.h"
#include "StartList.h"
#include "orvel/log.h"
#include "orvel/paths.h"

namespace {

constexpr std::string_view kUsage =
    "usage: startlist -addItem <path>... | -removeItem <path>...\n"
    "Adds or removes login items of this user.\n"
    "Exit status: 0 when some item was added or removed, else 1.\n";

}  // namespace

int main(int argc, char** argv) {
    try {
        if (insttools::answeredHelp(argc, argv, kUsage)) return 0;
        // The per-user road, unless a test names an older system (hexadecimal, as Gestalt gives it).
        unsigned version = startlist::kSystemVersion;
        if (const char* older = std::getenv("ORVEL_STARTLIST_SYSTEM_VERSION"))
            version = unsigned(std::strtoul(older, nullptr, 16));
        const auto folders = orvel::paths::ownFolders();
        if (!folders) {
            orvel::logLine(orvel::LogLevel::Error, "Error: no account for this user.");
            return startlist::kExitNoneDone;
        }
        return startlist::run(std::vector<std::string>(argv, argv + argc),
                              startlist::autostartFolder(version, folders->preferences), stdout);
    } catch (const std::exception& e) {
        orvel::logFormatted(orvel::LogLevel::Error, "Error: %s", e.what());
        return startlist::kExitNoneDone;
    }
}
