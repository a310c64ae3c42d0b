/*
 * Reads and writes numbers low byte first, whatever the machine's own byte order. The reader
 * checks the remaining bytes before each read; on too few it returns false and leaves position and
 * output as they were, so calls can be chained with &&. The writers check no bounds: the caller
 * provides the room and continues at the returned pointer.
 */
#include "Adapter/ByteCodec.h"

namespace lumetra {

bool ByteReader::readU8(uint8_t& value) {
    if (remaining() < 1) return false;
    value = data_[pos_++];
    return true;
}

bool ByteReader::readU16(uint16_t& value) {
    if (remaining() < 2) return false;
    value = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return true;
}

bool ByteReader::readU32(uint32_t& value) {
    if (remaining() < 4) return false;
    // Each byte is widened first, because shifting a promoted int by 24 could reach its sign bit.
    value = static_cast<uint32_t>(data_[pos_]) | static_cast<uint32_t>(data_[pos_ + 1]) << 8 |
            static_cast<uint32_t>(data_[pos_ + 2]) << 16 | static_cast<uint32_t>(data_[pos_ + 3]) << 24;
    pos_ += 4;
    return true;
}

bool ByteReader::readBytes(size_t n, std::string& bytes) {
    if (remaining() < n) return false;
    bytes.assign(reinterpret_cast<const char*>(current()), n);
    pos_ += n;
    return true;
}

uint8_t* writeU8(uint8_t* p, uint8_t value) {
    *p = value;
    return p + 1;
}

uint8_t* writeU16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    return p + 2;
}

uint8_t* writeU32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
    return p + 4;
}

}  // namespace lumetra
