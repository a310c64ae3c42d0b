#include "Adapter/TransportLoader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <string>

namespace {

constexpr uint32_t kInvalidArg = 0x80070057;
constexpr uint32_t kFail = 0x80004005;

// <bundle>/Contents/MacOS/<bundle name without its extension>.
std::string executableOf(std::string bundle) {
    while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
    std::string name = bundle.substr(bundle.rfind('/') + 1);
    if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return bundle + "/Contents/MacOS/" + name;
}

}  // namespace

uint32_t loadTransportFramework(const char* bundlePath, PtpiTransport** transport) {
    if (!bundlePath || !transport) return kInvalidArg;
    *transport = nullptr;
    struct stat info;
    if (bundlePath[0] == 0 || stat(bundlePath, &info) != 0 || !S_ISDIR(info.st_mode)) return kFail;
    // Paths are taken byte for byte: this system's file names are UTF-8.
    void* bundle = dlopen(executableOf(bundlePath).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!bundle) return kFail;
    auto entry = reinterpret_cast<PtpiCreateTransportFn>(dlsym(bundle, "PtpiCreateTransport"));
    if (!entry) {
        dlclose(bundle);
        return kFail;
    }
    // The transport's code lives in the bundle: it is never unloaded.
    return entry(transport);
}
