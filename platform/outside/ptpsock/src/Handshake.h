// Opening the two PTP/IP connections to a camera.
#pragma once

#include "DevicePath.h"
#include "Ptpsock/PtpiTransport.h"
#include "Socket.h"
#include "Timeouts.h"

namespace ptpsock {

struct Identity {
    ptpip::Guid guid{};
    std::string name;
};

// Reads one packet other than Data/End Data, whole; `timeoutMs` < 0 waits
// without bound. Malformed packets, a closed connection and socket errors
// give PTPS_IO_ERROR; a signalled wake gives PTPS_CANCELLED.
PtpiStatus readControlPacket(int fd, const Wake& wake, int timeoutMs, ptpip::Packet& out);
PtpiStatus writePacket(int fd, const std::vector<uint8_t>& bytes, const Wake& wake, int noProgressMs);

// Command connection: Init Command Request, answered by an Ack from the
// camera the path names (another GUID: PTPS_DEV_NOT_EXIST) or by Init Fail
// (busy: PTPS_BUSY; rejected: PTPS_ACCESS_DENIED). Unreachable or refused:
// PTPS_DEV_NOT_EXIST; no answer within the connect bound: PTPS_IO_ERROR.
PtpiStatus openCommandConnection(const DevicePath& path, const Identity& me, const Timeouts& timeouts,
                                 const Wake& wake, Fd& out, uint32_t& connection);
// Event connection for the session that `connection` numbers.
PtpiStatus openEventConnection(const DevicePath& path, uint32_t connection, const Timeouts& timeouts,
                               const Wake& wake, Fd& out);

}  // namespace ptpsock
