// A transport bundle for tests, laid out as Ptpsock.framework: it answers one fixed identifier for
// this computer and appends "identifier <thread id>" to "threads.txt" in the folder that holds
// the bundle, so that a test sees on which thread the wizard paired this computer into a profile.
// Its executable has a name of its own: a process that loaded the real transport from the same
// folder before still loads this one.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Ptpsock/PtpiStatus.h"
#include "Ptpsock/PtpiTransport.h"

namespace {

constexpr const wchar_t* kThisComputer = L"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";

// The loader opens <folder>/Ptpsock.framework/Contents/MacOS/<executable>.
std::string holdingFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&holdingFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::string path = info.dli_fname;
    for (int up = 0; up < 4; ++up) {
        const auto slash = path.rfind('/');
        if (slash == std::string::npos) return {};
        path.erase(slash);
    }
    return path;
}

PtpiStatus Release(PtpiTransport*) noexcept { return PTPS_OK; }

PtpiStatus GetGuid(PtpiTransport*, const wchar_t** guid) noexcept {
    if (guid == nullptr) return PTPS_INVALID_ARG;
    if (FILE* file = std::fopen((holdingFolder() + "/threads.txt").c_str(), "a")) {
        std::fprintf(file, "identifier %ld\n", static_cast<long>(gettid()));
        std::fclose(file);
    }
    *guid = kThisComputer;
    return PTPS_OK;
}

const PtpiTransportVtbl kVtbl = {nullptr, Release, nullptr, nullptr, nullptr,
                                 nullptr, GetGuid, nullptr, nullptr};
PtpiTransport g_transport{&kVtbl};

}  // namespace

extern "C" __attribute__((visibility("default"))) PtpiStatus PtpiCreateTransport(
    PtpiTransport** transport) noexcept {
    if (transport == nullptr) return PTPS_INVALID_ARG;
    *transport = &g_transport;
    return PTPS_OK;
}
