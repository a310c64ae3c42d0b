// Nimbrel: the network camera daemon, or one of its commands on the Image
// Capture module (startICA, stopICA, quitICA).
#include "Daemon.h"
#include "DaemonLog.h"
#include "ModuleCommands.h"
#include "Nimbrel/NimbrelConfig.h"
#include "orvel/processes.h"

#include <cstring>

int main(int argc, char** argv)
{
    using namespace nimbrel;
    std::filesystem::path ownPath = orvel::ownExecutable();
    if (!LoadDriverConfig(ownPath.parent_path().c_str())) {
        DebugLog("Nimbrel: cannot load config\n");
        return 0;
    }
    const NimbrelConfig& config = NimbrelConfiguration();
    if (argc >= 3) {
        DebugLog("Nimbrel: cmd line, %s =  %s", argv[1], argv[2]);
        if (std::strcmp(argv[1], "startICA") == 0)
            return StartIcaCommand(argv[2]);
        if (std::strcmp(argv[1], "stopICA") == 0)
            return StopIcaCommand(config.IcaModule, argv[2]);
        if (std::strcmp(argv[1], "quitICA") == 0)
            return QuitIcaCommand(argv[2]);
    }
    return RunDaemon(config, ownPath);
}
