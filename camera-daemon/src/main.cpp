// Nimbrel: the network camera daemon, or one of its commands on the Image
// Capture module (startICA, stopICA, quitICA).
#include "Daemon.h"
#include "DaemonLog.h"
#include "ModuleCommands.h"
#include "Nimbrel/NimbrelConfig.h"
#include "orvel/log.h"
#include "orvel/paths.h"
#include "orvel/processes.h"

#include <sysexits.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kUsage =
    "usage: Nimbrel                      run the daemon (as the service nimbrel.service does)\n"
    "       Nimbrel startICA MODULE      start the Image Capture module for the console user\n"
    "       Nimbrel stopICA DEVICE       tell the module a camera has gone\n"
    "       Nimbrel quitICA MODULE       end the module\n"
    "       Nimbrel --help               this text\n"
    "The configuration is Pirrow.ini beside the program; the daemon logs to the journal\n"
    "(journalctl -u nimbrel).\n";

// Said where an admin looks: standard error (the terminal, or the journal under systemd) and the
// journal at error level.
void Complain(const std::string& text) {
    std::fprintf(stderr, "Nimbrel: %s\n", text.c_str());
    orvel::logLine(orvel::LogLevel::Error, "Nimbrel: " + text);
}

}  // namespace

// Arguments are checked first, then the configuration is loaded, and only then does a command or
// the daemon run. Wrong usage returns 2, an unusable configuration EX_CONFIG, and otherwise the
// result is that of the command or of RunDaemon.
int main(int argc, char** argv) {
    using namespace nimbrel;
    // Help comes before the configuration is read, so it works even where Pirrow.ini is missing or
    // broken.
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const bool command =
        argc > 1 && (std::strcmp(argv[1], "startICA") == 0 || std::strcmp(argv[1], "stopICA") == 0 ||
                     std::strcmp(argv[1], "quitICA") == 0);
    if (argc > 1 && !command) {
        // The precision in %.200s limits how much of a long argument is echoed.
        std::fprintf(stderr, "Nimbrel: unknown %s '%.200s' (see Nimbrel --help)\n",
                     argv[1][0] == '-' ? "option" : "command", argv[1]);
        return 2;
    }
    // Three means program, command and its one argument; the uses of argv[2] below rely on this.
    if (command && argc != 3) {
        std::fprintf(stderr, "Nimbrel: %s needs one argument (see Nimbrel --help)\n", argv[1]);
        return 2;
    }
    std::filesystem::path ownPath = orvel::ownExecutable();
    // The file is looked up beside the executable, so the working directory a service or shell
    // starts in does not matter.
    const std::filesystem::path configFile = ownPath.parent_path() / "Pirrow.ini";
    if (!LoadDriverConfig(ownPath.parent_path().c_str())) {
        // A misconfigured service must not look like one that stopped cleanly.
        std::error_code error;
        // The overload of exists that takes an error code does not throw, so the complaint is
        // still made when the folder cannot be examined.
        Complain(configFile.string() + (std::filesystem::exists(configFile, error)
                                            ? " is no usable configuration (a required key is missing or a "
                                              "value is too long)"
                                            : " is missing"));
        return EX_CONFIG;
    }
    const NimbrelConfig& config = NimbrelConfiguration();
    // The process root is set here, before a command or the daemon starts, because loading the
    // configuration does not set it. An empty RootFolder leaves the root as it is.
    if (!config.RootFolder.empty()) orvel::paths::setRoot(config.RootFolder);
    if (command) {
        DebugLog("Nimbrel: cmd line, %s =  %s", argv[1], argv[2]);
        if (std::strcmp(argv[1], "startICA") == 0) return StartIcaCommand(argv[2]);
        if (std::strcmp(argv[1], "stopICA") == 0) return StopIcaCommand(config.IcaModule, argv[2]);
        // Only quitICA is left, since the check above let just three names through.
        return QuitIcaCommand(argv[2]);
    }
    return RunDaemon(config, ownPath);
}
