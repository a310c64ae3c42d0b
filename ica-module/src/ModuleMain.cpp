/*
 * Starts the module from the configuration beside its bundle and runs the host's loop until it
 * ends. The order counts: the configuration names the root folder and the transport, and the
 * transport, drop handler and callbacks must be in place before ICD_main.
 */
#include "ModuleMain.h"

#include "CPTPHandler.h"
#include "ModuleCallbacks.h"
#include "Nimbrel/NimbrelConfig.h"
#include "Ptpsock/TransportLoader.h"
#include "orvel/paths.h"
#include "orvel/processes.h"

namespace kavrel {

int KavrelMain(int argc, char** argv) {
    // The configuration lies in the folder that holds the bundle:
    // …/lib/orvel/Kavrel.app/Contents/MacOS/Kavrel.
    const std::filesystem::path bundlesFolder =
        orvel::ownExecutable().parent_path().parent_path().parent_path().parent_path();
    if (!LoadDriverConfig(bundlesFolder.c_str())) return kNoConfiguration;
    const NimbrelConfig& config = NimbrelConfiguration();
    if (!config.RootFolder.empty()) orvel::paths::setRoot(config.RootFolder);
    if (loadTransportFramework(config.TransportFramework.c_str(), &gTransport) != 0 || !gTransport) return 0;
    ICDInstallDropDeviceHandler(AEEventHandlerCallback);
    InstallCallbacks();
    int result = ICD_main(argc, argv);
    // Released after the loop has returned, since open cameras may use the transport until then.
    gTransport->vtbl->Release(gTransport);
    gTransport = nullptr;
    return result;
}

}  // namespace kavrel
