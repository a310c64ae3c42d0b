#include "Ptpsock/TransportLoader.h"

#include "orvel/bundle.h"

#include <string>

namespace {

constexpr uint32_t kInvalidArg = 0x80070057;
constexpr uint32_t kFail = 0x80004005;

}  // namespace

uint32_t loadTransportFramework(const char* bundlePath, PtpiTransport** transport) {
    if (!bundlePath || !transport) return kInvalidArg;
    *transport = nullptr;
    // Paths are taken byte for byte: this system's file names are UTF-8.
    std::string path = bundlePath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) return kFail;
    auto bundle = orvel::Bundle::open(path);
    if (!bundle) return kFail;
    // The bundle's code stays loaded for the rest of the process: the transport lives in it.
    auto entry = reinterpret_cast<PtpiCreateTransportFn>(bundle->lookUpEntry("PtpiCreateTransport"));
    if (!entry) return kFail;
    return entry(transport);
}
