// The daemon client framework OvNimbrelLM7 as its callers see it: one entry, "Setup", that makes a
// client object whose operations are reached through a table of functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cwchar>

static_assert(sizeof(wchar_t) == 4, "the record's texts are 4-byte characters");

extern "C" {

// A camera to add to the daemon's paired-device list (native byte order, 48 bytes).
struct NimbrelPairedDeviceInfo {
    uint64_t size;     // 48
    uint32_t enabled;  // non-zero: enabled
    uint32_t padding;
    const wchar_t* friendlyName;  // NUL-terminated
    const wchar_t* deviceId;
    const wchar_t* vendorId;
    const wchar_t* productId;
};

struct NimbrelClient;

// Operations 1 to 3 are not called by the set-up application.
struct NimbrelClientVtbl {
    int32_t (*Start)(NimbrelClient* client);  // 0: called once after Setup
    void* reserved1;
    void* reserved2;
    void* reserved3;
    // 4: 0 when the daemon took the device as a paired device.
    int32_t (*AddPairedDevice)(NimbrelClient* client, const NimbrelPairedDeviceInfo* device);
};

struct NimbrelClient {
    const NimbrelClientVtbl* vtbl;
};

// The entry, given the framework's own path (UTF-8); null for failure.
typedef NimbrelClient* (*NimbrelSetupFn)(const char* frameworkPath);

}  // extern "C"

static_assert(sizeof(NimbrelPairedDeviceInfo) == 48);
static_assert(offsetof(NimbrelPairedDeviceInfo, friendlyName) == 16);
static_assert(offsetof(NimbrelPairedDeviceInfo, productId) == 40);
static_assert(offsetof(NimbrelClientVtbl, AddPairedDevice) == 4 * sizeof(void*));
