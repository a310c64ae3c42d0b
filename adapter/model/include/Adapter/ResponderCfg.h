// The adapter's responder configuration (dataset of 0x90EB) and its registration with the daemon.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "Adapter/HostEntry.h"

struct NimbrelClient;

namespace lumetra {

struct ResponderCfg {
    uint16_t leadingValue = 0;  // carried, not interpreted
    uint32_t profileCount = 0;
    uint32_t maxProfiles = 0;
    uint32_t currentProfileIndex = 0;
    HostEntry adapter;

    // The smallest dataset read: 14 bytes of numbers and an entry with an empty name.
    static constexpr size_t kMinimumSize = 31;

    // False for fewer than 31 bytes; nothing is changed then.
    bool read(const uint8_t* data, size_t length);
    size_t size() const { return 14 + adapter.size(); }
    uint8_t* write(uint8_t* p) const;
    std::vector<uint8_t> dataset() const;

    // Adds the adapter to the daemon's paired devices, enabled, through the daemon client framework
    // "OvNimbrelLM7.framework" in `applicationFolder`; true when the daemon took it.
    bool registerPairedAdapter(const std::filesystem::path& applicationFolder) const;
    bool registerPairedAdapter() const;
};

// The loader of the daemon client framework.
struct DaemonClientHandle;
// A path of 512 bytes or more, or no bundle there: -1.
int loadDaemonClientFramework(const char* utf8Path, DaemonClientHandle** handle);
// Calls the bundle's "Setup" with its path and the client's operation 0; -1 without entry or client.
int daemonClientSetup(DaemonClientHandle* handle, NimbrelClient** client);
// Frees the handle. The framework's code stays loaded: the client object it made is never released.
int unloadDaemonClientFramework(DaemonClientHandle* handle);

}  // namespace lumetra
