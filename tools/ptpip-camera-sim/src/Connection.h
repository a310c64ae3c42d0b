// Blocking socket I/O for PTP/IP packets, every length checked.
#pragma once

#include <Ptpsock/PtpipPacket.h>

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace camsim {

// The simulator keeps no object data from the initiator (only property values),
// so a data packet larger than this is refused.
constexpr uint32_t kMaxIncomingDataPacket = 1024 * 1024;

bool sendAll(int fd, std::span<const uint8_t> bytes);
// Sends `length` bytes of `file` from `offset` without copying them through user space.
bool sendFileRange(int socket, int file, off_t offset, size_t length);
// Reads one whole packet. False at the end of the stream, on an I/O error or
// on a malformed header (then `error` says why).
bool readPacket(int fd, ptpip::Packet& out, std::string& error);
// An Event packet with every parameter the event holds (more than three only as a fault).
std::vector<uint8_t> eventPacket(const ptpip::Event& event);

}  // namespace camsim
