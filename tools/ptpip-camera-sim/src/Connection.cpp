/*
 * Moves PTP/IP packets over blocking sockets: readPacket takes in one whole packet, eventPacket
 * builds an event's bytes, and the send functions push bytes or part of a file out. No state is
 * kept between calls, so after a failure the stream may stand in the middle of a packet and cannot
 * be picked up again.
 */
#include "Connection.h"

#include <sys/sendfile.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "orvel/write_all.h"

namespace camsim {

namespace {

// False at the end of the stream or on an error.
bool readAll(int fd, uint8_t* into, size_t length) {
    // recv may return fewer bytes than asked for, so the loop goes on until the full length is in.
    while (length > 0) {
        const ssize_t n = ::recv(fd, into, length, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        into += n;
        length -= size_t(n);
    }
    return true;
}

}  // namespace

bool sendAll(int fd, std::span<const uint8_t> bytes) {
    return orvel::sendAll(fd, bytes.data(), bytes.size());
}

bool sendFileRange(int socket, int file, off_t offset, size_t length) {
    while (length > 0) {
        // sendfile advances `offset` itself, so only `length` is counted down here.
        const ssize_t n = ::sendfile(socket, file, &offset, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // 0: the file shrank under us
        length -= size_t(n);
    }
    return true;
}

bool readPacket(int fd, ptpip::Packet& out, std::string& error) {
    error.clear();
    std::array<uint8_t, ptpip::kHeaderSize> header;
    if (!readAll(fd, header.data(), header.size())) return false;
    ptpip::Header h;
    // The header is checked before the payload is resized, so the announced length is bounded
    // before memory is taken for it.
    const ptpip::Error e = ptpip::checkHeader(header, h, ptpip::kMaxControlPacket, kMaxIncomingDataPacket);
    if (e != ptpip::Error::None) {
        error = ptpip::errorName(e);
        return false;
    }
    out.type = h.type;
    out.payload.resize(h.length - ptpip::kHeaderSize);
    return readAll(fd, out.payload.data(), out.payload.size());
}

std::vector<uint8_t> eventPacket(const ptpip::Event& event) {
    if (event.params.size() <= ptpip::kMaxEventParams) return ptpip::encode(event);
    std::vector<uint8_t> out;
    auto put = [&](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
    };
    // With four parameters the length is 8 + 2 + 4 + 16 = 30 bytes, header included.
    put(ptpip::kHeaderSize + 2 + 4 + 4 * event.params.size(), 4);
    put(uint32_t(ptpip::PacketType::Event), 4);
    put(event.code, 2);
    put(event.transaction, 4);
    for (uint32_t param : event.params) put(param, 4);
    return out;
}

}  // namespace camsim
