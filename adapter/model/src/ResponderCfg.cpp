/*
 * Reads and writes a configuration record made of one 16-bit value, three 32-bit values and an
 * adapter part that handles its own bytes. Both directions must keep the same field order.
 */
#include "Adapter/ResponderCfg.h"

namespace lumetra {

bool ResponderCfg::read(const uint8_t* data, size_t length) {
    // Short input is refused before any field changes.
    if (data == nullptr || length < kMinimumSize) return false;
    ByteReader reader(data, length);
    reader.readU16(leadingValue);
    reader.readU32(profileCount);
    reader.readU32(maxProfiles);
    reader.readU32(currentProfileIndex);
    adapter.read(reader);
    return true;
}

uint8_t* ResponderCfg::write(uint8_t* p) const {
    p = writeU16(p, leadingValue);
    p = writeU32(p, profileCount);
    p = writeU32(p, maxProfiles);
    p = writeU32(p, currentProfileIndex);
    return adapter.write(p);
}

std::vector<uint8_t> ResponderCfg::dataset() const {
    std::vector<uint8_t> bytes(size());
    write(bytes.data());
    return bytes;
}

}  // namespace lumetra
