// Splits a PTP/IP byte stream into whole, header-checked packets.
#include "Ptpsock/PtpipPacket.h"

namespace ptpip {

PacketReader::PacketReader(uint32_t maxControl, uint32_t maxData)
    : maxControl_(maxControl), maxData_(maxData) {}

// Bytes that arrive after an error are dropped, since next will not read them.
void PacketReader::append(std::span<const uint8_t> bytes) {
    if (error_ == Error::None) buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

// False means either too few bytes or an error. An incomplete packet stays buffered, and its
// header is checked again on the next call.
bool PacketReader::next(Packet& out) {
    if (error_ != Error::None || buffer_.size() < kHeaderSize) return false;
    Header header;
    error_ = checkHeader(std::span<const uint8_t, kHeaderSize>(buffer_.data(), kHeaderSize), header,
                         maxControl_, maxData_);
    // The error stays set: after a bad header the start of the following packet is unknown.
    if (error_ != Error::None) {
        buffer_.clear();
        return false;
    }
    if (buffer_.size() < header.length) return false;
    out.type = header.type;
    // header.length counts the header too. Bytes beyond it stay for the next call.
    out.payload.assign(buffer_.begin() + kHeaderSize, buffer_.begin() + header.length);
    buffer_.erase(buffer_.begin(), buffer_.begin() + header.length);
    return true;
}

}  // namespace ptpip
