// startlist: adds and removes login items (XDG autostart entries) for the installer.
#include <cstdio>
#include <cstdlib>

#include "StartList.h"
#include "orvel/log.h"
#include "orvel/paths.h"

int main(int argc, char** argv) {
    try {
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
