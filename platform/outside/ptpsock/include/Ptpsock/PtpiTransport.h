// The PTP-over-TCP transport's interface, as its callers see it.
// Objects are pointers to tables of operations; each operation takes its
// object first and returns a 32-bit status, 0 for success (PtpiStatus.h).
// Texts are zero-terminated strings of 4-byte characters (wchar_t here).
#pragma once

#include <cstdint>
#include <cwchar>

static_assert(sizeof(wchar_t) == 4, "transport texts are 4-byte characters");

extern "C" {

typedef uint32_t PtpiStatus;

struct PtpiCommand {
    uint16_t opCode;
    uint32_t dataOutSize;
    uint32_t transactionId;  // callers leave 0: the transport numbers transactions
    uint32_t paramCount;
    uint32_t params[5];
};

struct PtpiResponse {
    uint16_t respCode;
    uint32_t transactionId;
    uint32_t paramCount;
    uint32_t params[5];
};

struct PtpiEvent {
    uint16_t eventCode;
    uint32_t transactionId;
    uint32_t paramCount;
    uint32_t params[3];
};

// Read only. A field exists only when `size` exceeds its offset; texts may be null.
struct PtpiDeviceDesc {
    uint64_t size;                       // 0
    uint64_t flags;                      // 8: bit 0 set: the device came; clear: it went
    const wchar_t* friendlyName;         // 16
    const wchar_t* deviceId;             // 24
    const void* reserved32;              // 32
    const wchar_t* vendorId;             // 40, hexadecimal text
    const wchar_t* productId;            // 48, hexadecimal text
    const void* reserved56;              // 56
    const void* reserved64;              // 64
    uint32_t protocolVersion;            // 72
    uint32_t reserved76;                 // 76
    const wchar_t* const* appProtocols;  // 80, null-terminated list
};

enum : uint64_t { PTPI_DEVICE_CAME = 1 };

typedef void (*PtpiDeviceCallback)(void* context, const wchar_t* devicePath, const PtpiDeviceDesc* desc);

struct PtpiDev;
struct PtpiTransport;

// Slot 0 is not called.
struct PtpiDevVtbl {
    void* reserved0;
    PtpiStatus (*Release)(PtpiDev* dev);
    PtpiStatus (*SendCmd)(PtpiDev* dev, const PtpiCommand* cmd);
    PtpiStatus (*WriteData)(PtpiDev* dev, const void* data, uint64_t* size);
    PtpiStatus (*WaitAck)(PtpiDev* dev, uint32_t* dataInSize);
    PtpiStatus (*ReadData)(PtpiDev* dev, void* buffer, uint64_t* size);
    PtpiStatus (*GetRsp)(PtpiDev* dev, PtpiResponse* rsp);
    PtpiStatus (*CancelTransaction)(PtpiDev* dev, uint32_t transactionId);
    PtpiStatus (*WaitEvent)(PtpiDev* dev, PtpiEvent* event);
    PtpiStatus (*AbortWait)(PtpiDev* dev);
};

struct PtpiDev {
    const PtpiDevVtbl* vtbl;
};

// Slots 0, 4 and 7 are not called.
struct PtpiTransportVtbl {
    void* reserved0;
    PtpiStatus (*Release)(PtpiTransport* transport);
    PtpiStatus (*SetDeviceCallback)(PtpiTransport* transport, uint32_t one, PtpiDeviceCallback callback,
                                    void* context);
    PtpiStatus (*CreateDev)(PtpiTransport* transport, const wchar_t* devicePath, uint32_t zero,
                            PtpiDev** dev);
    void* reserved4;
    PtpiStatus (*GetVersion)(PtpiTransport* transport, uint32_t* version);
    PtpiStatus (*GetGuid)(PtpiTransport* transport, const wchar_t** guid);
    void* reserved7;
    PtpiStatus (*ConnectDev)(PtpiTransport* transport, const wchar_t* devicePath, uint32_t flags);
};

// ConnectDev's flags. 0 asks whether the device can be served now (the camera is asked);
// PTPI_CONNECT_HELD_ONLY only whether a process of this computer holds it (PTPS_BUSY) or not
// (0), without a word to the camera.
enum : uint32_t { PTPI_CONNECT_HELD_ONLY = 1 };

struct PtpiTransport {
    const PtpiTransportVtbl* vtbl;
};

// The one entry of the transport bundle.
typedef PtpiStatus (*PtpiCreateTransportFn)(PtpiTransport** transport);

}  // extern "C"

#include <cstddef>
static_assert(offsetof(PtpiDeviceDesc, friendlyName) == 16);
static_assert(offsetof(PtpiDeviceDesc, deviceId) == 24);
static_assert(offsetof(PtpiDeviceDesc, vendorId) == 40);
static_assert(offsetof(PtpiDeviceDesc, productId) == 48);
static_assert(offsetof(PtpiDeviceDesc, protocolVersion) == 72);
static_assert(offsetof(PtpiDeviceDesc, appProtocols) == 80);
static_assert(sizeof(PtpiCommand) == 36 && sizeof(PtpiResponse) == 32 && sizeof(PtpiEvent) == 24);
