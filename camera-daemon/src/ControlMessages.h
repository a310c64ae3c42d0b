// Serving one request of the loopback control protocol.
#pragma once

#include <sys/types.h>

#include "PairedList.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nimbrel {

// One client connection as the request handler sees it.
class ControlPeer {
public:
    virtual ~ControlPeer() = default;
    // Waits for the next message's 8-byte header; false when the connection ended.
    virtual bool ReadHeader(uint8_t* header) = 0;
    // Reads a body that has begun to arrive; false when it does not arrive in full in time.
    virtual bool ReadBody(uint8_t* body, size_t size) = 0;
    virtual bool Send(const std::vector<uint8_t>& message) = 0;
    // Sends the reply that accepts a notice request; from then on the
    // connection also receives change notices, none of them before the reply.
    virtual bool SubscribeToNotices(const std::vector<uint8_t>& reply) = 0;
    // Whether this peer may change the daemon's state (pair, remove, enable,
    // disable, add, fetch the started device, stop).
    virtual bool MayChangeState() const = 0;
    // The peer's user, for the log; none when the kernel could not tell.
    virtual std::optional<uid_t> PeerUid() const { return std::nullopt; }
};

// What requests act on besides the paired-device list.
class DaemonControl {
public:
    virtual ~DaemonControl() = default;
    // Opens and at once releases the device through the transport; the transport's status.
    virtual uint32_t OpenDevice(const std::wstring& devicePath) = 0;
    // Re-evaluates the present cameras against the paired-device list.
    virtual void Resync() = 0;
    // The device the Image Capture module was started for, once; empty when none.
    virtual std::wstring TakeStartedDevice() = 0;
    virtual void Quit() = 0;
};

// Serves the next message of the connection. False ends the connection.
bool HandleControlMessage(ControlPeer& peer, PairedList& list, DaemonControl& daemon);

// The reply to request 0 (false) or 17 (true), or to request 20 from entry
// `first` on; entries that would not fit the 16-bit length are left out, the
// count says how many went in, and the "more" trailer where the rest begins.
std::vector<uint8_t> BuildDeviceListReply(const std::vector<PairedDevice>& entries, bool withVendorAndProduct,
                                          size_t first = 0);

}  // namespace nimbrel
