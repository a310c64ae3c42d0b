// The bundle's one exported entry. Its settings come from the installed
// layout: the bundle sits at <prefix>/lib/orvel/Ptpsock.framework/Contents/MacOS/,
// the static camera list ptpsock-cameras.conf in the suite's configuration
// folder (/etc/orvel for the prefix /usr, <prefix>/etc/orvel otherwise), the
// camera locks in /run/orvel/ptpsock (below the process's root override).
#include "Ptpsock/PtpiStatus.h"
#include "Guarded.h"
#include "Transport.h"
#include "orvel/paths.h"
#include "orvel/users.h"

#include <dlfcn.h>

#include <filesystem>

extern "C" __attribute__((visibility("default"))) PtpiStatus PtpiCreateTransport(PtpiTransport** transport) noexcept;

namespace {

std::string cameraListFile() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&PtpiCreateTransport), &info) == 0 || !info.dli_fname) return {};
    std::error_code error;
    auto executable = std::filesystem::canonical(info.dli_fname, error);
    if (error) return {};
    // The bundle's own place, not the host program's: the daemon may lie elsewhere in tests.
    return (orvel::paths::configurationFolderOf(orvel::paths::suitePrefixOf(executable)) / "ptpsock-cameras.conf")
        .string();
}

}  // namespace

extern "C" PtpiStatus PtpiCreateTransport(PtpiTransport** transport) noexcept {
    return ptpsock::guarded([&] {
        ptpsock::TransportSettings settings;
        settings.cameraListFile = cameraListFile();
        // Below the root programs' run folder, which follows the process's root
        // override (tests and demos); root and the console user may hold the locks.
        settings.lockFolder = (orvel::paths::runFolder() / "ptpsock").string();
        settings.consoleUid = []() -> std::optional<uid_t> {
            std::optional<orvel::UserAccount> user = orvel::consoleUser();
            return user ? std::optional<uid_t>(user->uid) : std::nullopt;
        };
        return ptpsock::createTransport(settings, transport);
    });
}
