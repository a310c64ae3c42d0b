// The bundle's one exported entry. Its settings come from the installed
// layout: the bundle sits at <prefix>/lib/orvel/Ptpsock.framework/Contents/MacOS/,
// the static camera list ptpsock-cameras.conf (and its drop-in files ptpsock-cameras.d/*.conf)
// and the settings ptpsock.conf in
// the suite's configuration folder (/etc/orvel for the prefix /usr, <prefix>/etc/orvel otherwise), the
// camera locks in /run/orvel/ptpsock (below the process's root override).
#include "Guarded.h"
#include "Ptpsock/PtpiStatus.h"
#include "SettingsFile.h"
#include "Transport.h"
#include "orvel/paths.h"
#include "orvel/users.h"

#include <dlfcn.h>

#include <filesystem>

extern "C" __attribute__((visibility("default"))) PtpiStatus PtpiCreateTransport(
    PtpiTransport** transport) noexcept;

namespace {

// The suite's configuration folder of the bundle's own place, not the host
// program's: the daemon may lie elsewhere in tests. Empty when unknown.
std::filesystem::path configurationFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&PtpiCreateTransport), &info) == 0 || !info.dli_fname) return {};
    std::error_code error;
    auto executable = std::filesystem::canonical(info.dli_fname, error);
    if (error) return {};
    return orvel::paths::configurationFolderOf(orvel::paths::suitePrefixOf(executable));
}

}  // namespace

extern "C" PtpiStatus PtpiCreateTransport(PtpiTransport** transport) noexcept {
    return ptpsock::guarded([&] {
        ptpsock::TransportSettings settings;
        if (const std::filesystem::path folder = configurationFolder(); !folder.empty()) {
            settings.cameraListFile = (folder / "ptpsock-cameras.conf").string();
            settings.cameraListFolder = (folder / "ptpsock-cameras.d").string();
            ptpsock::readSettingsFile((folder / "ptpsock.conf").string(), settings.timeouts);
        }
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
