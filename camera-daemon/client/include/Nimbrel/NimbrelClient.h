// Client calls of Nimbrel's loopback control protocol. Each needs the port
// from LoadDriverConfig, called once before; each opens its own connection to
// 127.0.0.1, sends one request, reads the reply and closes (the notice
// listener keeps its connection).
//
// Results: 0 or a count on success; -4 a null argument; -5 no socket, no
// memory or (list calls) no complete reply; -6 no connection or a protocol
// failure; -7 the daemon answered with an error, or no listener runs; -8 no
// device waits for the module.
#pragma once

#include "Nimbrel/NimbrelWire.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

enum : int {
    kNimbrelNullArgument = -4,
    kNimbrelNoResources = -5,
    kNimbrelProtocolFailure = -6,
    kNimbrelDaemonError = -7,
    kNimbrelNoStartedDevice = -8,
};

// The entry count; *devices is a new array (null for 0 entries) to free with
// NimbrelFree. NimbrelListDevices leaves vendorId and productId empty.
int NimbrelListDevices(NimbrelDeviceInfo** devices);
int NimbrelListDevices2(NimbrelDeviceInfo** devices);
void NimbrelFree(void* pointer);

// Sends request `code` (2 to 5) for a device and stores the reply's code.
int NimbrelSendDeviceRequest(const wchar_t* deviceId, uint32_t code, uint32_t* replyCode);
// 0 paired; -1 not found; -2 access denied; -3 busy; -7 daemon error.
int NimbrelPairDevice(const wchar_t* deviceId);
// 0 done; -1 not found; -7 daemon error.
int NimbrelRemoveDevice(const wchar_t* deviceId);
int NimbrelEnableDevice(const wchar_t* deviceId);
int NimbrelDisableDevice(const wchar_t* deviceId);
// 0 once the daemon answered with an 8-byte reply.
int NimbrelAddPairedDevice(const NimbrelDeviceInfo* device);

// Calls `callback` on the listener's thread for every change notice.
int NimbrelStartRefreshListener(void (*callback)());
int NimbrelStopRefreshListener();

// 0 and a new device path (free with NimbrelFree), or -8 when none waits.
int NimbrelGetStartedDevice(wchar_t** devicePath);

namespace nimbrel {

// Reads the entries of a device-list reply (the bytes after its 12-byte
// head), bounded by `size`; false when an entry or text does not fit.
bool ParseDeviceListEntries(const uint8_t* entries, size_t size, uint32_t count, bool withVendorAndProduct,
                            std::vector<NimbrelDeviceInfo>& devices);
// Where the rest of the list begins when the reply's "more" trailer follows
// its `count` entries; nothing for a reply that holds the whole list.
std::optional<uint32_t> ListReplyContinuation(const uint8_t* entries, size_t size, uint32_t count);

}  // namespace nimbrel
