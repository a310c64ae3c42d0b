/*
 * Opens the two connections of a PTP/IP session and reads and writes their packets, turning socket
 * results into transport statuses. openCommandConnection() must come first: the camera's answer
 * brings the connection number that openEventConnection() sends to tie the second channel to the
 * first. Each function sets its output descriptor only after the whole exchange has succeeded, so
 * on an error the caller's stays as it was.
 */
#include "Handshake.h"

#include "Ptpsock/PtpiStatus.h"

namespace ptpsock {
namespace {

// Woken means that the wait was interrupted on purpose, so it is told apart as cancelled; a
// timeout and every other failure become an I/O error.
PtpiStatus ioStatus(Io io) {
    return io == Io::Ok ? PTPS_OK : io == Io::Woken ? PTPS_CANCELLED : PTPS_IO_ERROR;
}

// Nobody there: no such device. Somebody there who does not answer in time: I/O.
PtpiStatus connectStatus(Io io) { return io == Io::Failed ? PTPS_DEV_NOT_EXIST : ioStatus(io); }

// A refusal that cannot be decoded is an I/O error, while a readable one with a reason other than
// these two is a plain failure.
PtpiStatus initFailStatus(const ptpip::Packet& packet) {
    ptpip::InitFail fail;
    if (ptpip::decode(packet, fail) != ptpip::Error::None) return PTPS_IO_ERROR;
    if (fail.reason == ptpip::kFailBusy) return PTPS_BUSY;
    if (fail.reason == ptpip::kFailRejectedInitiator) return PTPS_ACCESS_DENIED;
    return PTPS_FAIL;
}

}  // namespace

PtpiStatus readControlPacket(int fd, const Wake& wake, int timeoutMs, ptpip::Packet& out) {
    uint8_t header[ptpip::kHeaderSize];
    if (auto s = ioStatus(readExact(fd, header, sizeof header, wake, timeoutMs)); s != PTPS_OK) return s;
    ptpip::Header h;
    if (ptpip::checkHeader(header, h) != ptpip::Error::None) return PTPS_IO_ERROR;
    // Data packets are refused on the header alone, before a payload buffer is sized from their
    // length.
    if (h.type == ptpip::PacketType::Data || h.type == ptpip::PacketType::EndData) return PTPS_IO_ERROR;
    out.type = h.type;
    out.payload.resize(h.length - ptpip::kHeaderSize);
    return ioStatus(readExact(fd, out.payload.data(), out.payload.size(), wake, timeoutMs));
}

PtpiStatus writePacket(int fd, const std::vector<uint8_t>& bytes, const Wake& wake, int noProgressMs) {
    // iovec has no const form; the bytes are only read for sending.
    iovec iov{const_cast<uint8_t*>(bytes.data()), bytes.size()};
    return ioStatus(writeAll(fd, &iov, 1, wake, noProgressMs));
}

PtpiStatus openCommandConnection(const DevicePath& path, const Identity& me, const Timeouts& timeouts,
                                 const Wake& wake, Fd& out, uint32_t& connection) {
    Fd fd;
    // connectMs is passed to the connect, the write and each read separately, so it does not limit
    // the handshake as a whole.
    if (auto s = connectStatus(connectTcp(path.host, path.port, timeouts.connectMs, wake, fd)); s != PTPS_OK)
        return s;
    auto request = ptpip::encode(ptpip::InitCommandRequest{me.guid, me.name, ptpip::kProtocolVersion});
    if (auto s = writePacket(fd.get(), request, wake, timeouts.connectMs); s != PTPS_OK) return s;
    ptpip::Packet reply;
    if (auto s = readControlPacket(fd.get(), wake, timeouts.connectMs, reply); s != PTPS_OK) return s;
    // A refusal is sorted out before decoding, so that busy or rejected reaches the caller instead
    // of an I/O error.
    if (reply.type == ptpip::PacketType::InitFail) return initFailStatus(reply);
    ptpip::InitCommandAck ack;
    if (ptpip::decode(reply, ack) != ptpip::Error::None) return PTPS_IO_ERROR;
    // Another camera may now answer at this address; the one the path names is then not there.
    if (ack.guid != path.guid) return PTPS_DEV_NOT_EXIST;
    connection = ack.connection;
    out = std::move(fd);
    return PTPS_OK;
}

PtpiStatus openEventConnection(const DevicePath& path, uint32_t connection, const Timeouts& timeouts,
                               const Wake& wake, Fd& out) {
    Fd fd;
    if (auto s = connectStatus(connectTcp(path.host, path.port, timeouts.connectMs, wake, fd)); s != PTPS_OK)
        return s;
    auto request = ptpip::encode(ptpip::InitEventRequest{connection});
    if (auto s = writePacket(fd.get(), request, wake, timeouts.connectMs); s != PTPS_OK) return s;
    ptpip::Packet reply;
    if (auto s = readControlPacket(fd.get(), wake, timeouts.connectMs, reply); s != PTPS_OK) return s;
    if (reply.type == ptpip::PacketType::InitFail) return initFailStatus(reply);
    // This acknowledgement carries nothing beyond its type, so a payload marks a malformed reply.
    if (reply.type != ptpip::PacketType::InitEventAck || !reply.payload.empty()) return PTPS_IO_ERROR;
    out = std::move(fd);
    return PTPS_OK;
}

}  // namespace ptpsock
