/*
 * Compares two palettes by count, format and the sample bytes that the format uses, so differences
 * in an entry's other bytes do not matter.
 */
#include <Pelta/PeltaTypes.h>

#include <algorithm>
#include <cstring>

namespace {

// Bytes of each entry's samples that take part in the comparison, by format.
std::size_t ComparedBytes(int format) {
    switch (format) {
        case 0x08060201:
        case 0x08060203:
        case 0x08060204:
            return 3;
        case 0x08080202:
            return 4;
        case 0x10060201:
        case 0x10060203:
        case 0x10060204:
        case 0x10060205:
            return 6;
        // Zero skips the entry loop, so palettes of such a format are equal once count and format
        // match.
        default:
            return 0;
    }
}

}  // namespace

bool PeltaPalette::operator==(const PeltaPalette& other) const {
    if (count != other.count || format != other.format) return false;
    const std::size_t bytes = ComparedBytes(format);
    // Keeps the loop inside the entries array: a negative count compares nothing, and one above
    // kEntries stops at kEntries.
    const int entries = std::clamp(count, 0, int{kEntries});
    for (int i = 0; bytes != 0 && i < entries; ++i) {
        if (std::memcmp(this->entries[i].value.bytes, other.entries[i].value.bytes, bytes) != 0) return false;
    }
    return true;
}
