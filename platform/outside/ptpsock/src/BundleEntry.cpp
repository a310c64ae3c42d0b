// The bundle's one exported entry. Its settings come from the installed
// layout: the bundle sits at <prefix>/lib/orvel/Ptpsock.framework/Contents/MacOS/,
// the static camera list at <prefix>/etc/orvel/ptpsock-cameras.conf.
#include "Ptpsock/PtpiStatus.h"
#include "Transport.h"

#include <dlfcn.h>

#include <filesystem>

extern "C" __attribute__((visibility("default"))) PtpiStatus PtpiCreateTransport(PtpiTransport** transport);

namespace {

std::string cameraListFile() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&PtpiCreateTransport), &info) == 0 || !info.dli_fname) return {};
    std::error_code error;
    auto executable = std::filesystem::canonical(info.dli_fname, error);
    if (error) return {};
    // MacOS -> Contents -> Ptpsock.framework -> orvel -> lib -> <prefix>
    auto prefix = executable.parent_path();
    for (int i = 0; i < 5; ++i) prefix = prefix.parent_path();
    return (prefix / "etc/orvel/ptpsock-cameras.conf").string();
}

}  // namespace

extern "C" PtpiStatus PtpiCreateTransport(PtpiTransport** transport) {
    ptpsock::TransportSettings settings;
    settings.cameraListFile = cameraListFile();
    return ptpsock::createTransport(settings, transport);
}
