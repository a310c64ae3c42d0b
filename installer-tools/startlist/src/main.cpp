// startlist: adds and removes login items (XDG autostart entries) for the installer.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "InstallerTools/HelpOption.h"
#include "StartList.h"
#include "orvel/log.h"
#include "orvel/paths.h"
#include "orvel/system_version.h"

namespace {

// Has to begin with "usage: startlist", which the command line test expects at the start of the
// output.
constexpr std::string_view kUsage =
    "usage: startlist [--system-version <hex>] -addItem <path>... | -removeItem <path>...\n"
    "Adds or removes login items of this user. --system-version (first, hexadecimal as Gestalt gives\n"
    "it, 1099 for this system) picks the road: below 1080 the system's /etc/xdg/autostart.\n"
    "Exit status: 0 when some item was added or removed, else 1.\n";

constexpr std::string_view kVersionOption = "--system-version";

// A version of one to eight hexadecimal digits.
std::optional<unsigned> parsedVersion(std::string_view text) {
    // Checked before strtoul, which would itself accept leading blanks, a sign or "0x" and stop
    // quietly at the first bad character: "10x5" would become 0x10. Eight digits reach at most
    // 0xFFFFFFFF, which fits a 32-bit unsigned.
    if (text.empty() || text.size() > 8 ||
        text.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
        return std::nullopt;
    // strtoul needs a terminated string, which a string_view does not promise, hence the copy.
    return unsigned(std::strtoul(std::string(text).c_str(), nullptr, 16));
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (insttools::answeredHelp(argc, argv, kUsage)) return 0;
        std::vector<std::string> arguments(argv, argv + argc);
        // The per-user road, unless the caller names an older system.
        unsigned version = orvel::kClassicSystemVersion;
        // Recognized only as the first argument; anywhere later it reaches run as an ordinary
        // word.
        if (arguments.size() > 1 && arguments[1] == kVersionOption) {
            const auto named = arguments.size() > 2 ? parsedVersion(arguments[2]) : std::nullopt;
            if (!named) {
                orvel::logFormatted(orvel::LogLevel::Error, "Error: Invalid system version [%s].",
                                    arguments.size() > 2 ? arguments[2].c_str() : "");
                return startlist::kExitNoneDone;
            }
            version = *named;
            // Removes the option and its value, so run finds its own arguments from index 1 on.
            // With nothing after them, run prints its examples and the exit status is 0.
            arguments.erase(arguments.begin() + 1, arguments.begin() + 3);
        }
        // Looked up for either road, so a user without an account gets an error even when the
        // system's folder is meant.
        const auto folders = orvel::paths::ownFolders();
        if (!folders) {
            orvel::logLine(orvel::LogLevel::Error, "Error: no account for this user.");
            return startlist::kExitNoneDone;
        }
        return startlist::run(arguments, startlist::autostartFolder(version, folders->preferences), stdout);
    } catch (const std::exception& e) {
        orvel::logFormatted(orvel::LogLevel::Error, "Error: %s", e.what());
        return startlist::kExitNoneDone;
    }
}
