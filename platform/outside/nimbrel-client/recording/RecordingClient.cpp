// A daemon client framework for tests and the wizard's demo: it answers like the real one and
// writes what it was handed to "registration.txt" in the folder that holds it (one line per field).
#include <cstdio>
#include <string>

#include "OvNimbrelLM7/NimbrelLM7.h"

namespace {

struct Client {
    NimbrelClient base;
    std::string folder;
    int starts = 0;
};

std::string Narrow(const wchar_t* text) {
    if (text == nullptr) return "(null)";
    std::string out;
    for (; *text != 0; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

int32_t Start(NimbrelClient* client) noexcept {
    ++reinterpret_cast<Client*>(client)->starts;
    return 0;
}

int32_t AddPairedDevice(NimbrelClient* client, const NimbrelPairedDeviceInfo* device) noexcept {
    auto* self = reinterpret_cast<Client*>(client);
    FILE* file = std::fopen((self->folder + "/registration.txt").c_str(), "w");
    if (file == nullptr) return -1;
    std::fprintf(file, "starts %d\nsize %llu\nenabled %u\nname %s\nid %s\nvendor %s\nproduct %s\n",
                 self->starts, static_cast<unsigned long long>(device->size), device->enabled,
                 Narrow(device->friendlyName).c_str(), Narrow(device->deviceId).c_str(),
                 Narrow(device->vendorId).c_str(), Narrow(device->productId).c_str());
    std::fclose(file);
    return 0;
}

const NimbrelClientVtbl kVtbl = {Start, nullptr, nullptr, nullptr, AddPairedDevice};

}  // namespace

extern "C" __attribute__((visibility("default"))) NimbrelClient* Setup(const char* frameworkPath) noexcept {
    // One client for the process, as the real framework keeps: callers never release it.
    static Client client{{&kVtbl}, {}, 0};
    std::string folder = frameworkPath ? frameworkPath : "";
    client.folder = folder.substr(0, folder.rfind('/'));
    client.starts = 0;
    return &client.base;
}
