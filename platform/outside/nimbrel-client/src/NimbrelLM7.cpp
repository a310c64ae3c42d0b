// The daemon client framework: a client object over the daemon's loopback control protocol. Its
// configuration (the daemon's port) comes from Pirrow.ini in the folder that holds the framework,
// where the daemon's own configuration lies.
#include <cwchar>
#include <string>

#include "Nimbrel/NimbrelClient.h"
#include "Nimbrel/NimbrelConfig.h"
#include "OvNimbrelLM7/NimbrelLM7.h"

namespace nimbrellm7 {
namespace {

struct Client {
    NimbrelClient base;
    std::string folder;
};

constexpr size_t kMaxFieldLength = 63;  // the daemon's fields hold 63 characters and the NUL

// An identifier longer than the daemon keeps is refused rather than cut to another identifier.
bool StoreIdentifier(wchar_t (&field)[64], const wchar_t* text) {
    if (text == nullptr || std::wcslen(text) > kMaxFieldLength) return false;
    nimbrel::StoreField(field, text);
    return true;
}

// A display name only labels the device: a long one is cut, never inside a character (the name
// may come as UTF-16 units, one per wide character, where a pair of surrogates is one character).
bool StoreDisplayName(wchar_t (&field)[64], const wchar_t* text) {
    if (text == nullptr) return false;
    std::wstring name(text, wcsnlen(text, kMaxFieldLength + 1));
    if (name.size() > kMaxFieldLength) {
        name.resize(kMaxFieldLength);
        if (name.back() >= 0xD800 && name.back() <= 0xDBFF) name.pop_back();
    }
    nimbrel::StoreField(field, name);
    return true;
}

int32_t Start(NimbrelClient* client) noexcept {
    try {
        auto* self = reinterpret_cast<Client*>(client);
        return LoadDriverConfig(self->folder.c_str()) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

int32_t AddPairedDevice(NimbrelClient*, const NimbrelPairedDeviceInfo* device) noexcept {
    try {
        if (device == nullptr || device->size < sizeof(NimbrelPairedDeviceInfo)) return kNimbrelNullArgument;
        NimbrelDeviceInfo info{};
        if (!StoreDisplayName(info.friendlyName, device->friendlyName) ||
            !StoreIdentifier(info.deviceId, device->deviceId) ||
            !StoreIdentifier(info.vendorId, device->vendorId) ||
            !StoreIdentifier(info.productId, device->productId))
            return kNimbrelNullArgument;
        info.enabled = device->enabled != 0 ? 1 : 0;
        info.paired = 1;
        return NimbrelAddPairedDevice(&info);
    } catch (...) {
        return kNimbrelNoResources;
    }
}

const NimbrelClientVtbl kVtbl = {Start, nullptr, nullptr, nullptr, AddPairedDevice};

}  // namespace
}  // namespace nimbrellm7

extern "C" __attribute__((visibility("default"))) NimbrelClient* Setup(const char* frameworkPath) noexcept {
    try {
        if (frameworkPath == nullptr) return nullptr;
        std::string folder = frameworkPath;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos) return nullptr;
        folder.resize(slash == 0 ? 1 : slash);
        // Callers never release the client, so there is one for the process, set up afresh by
        // every call (the set-up application loads the framework for each registration).
        static nimbrellm7::Client client{{&nimbrellm7::kVtbl}, {}};
        client.folder = folder;
        return &client.base;
    } catch (...) {
        return nullptr;
    }
}
