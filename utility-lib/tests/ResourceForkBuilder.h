// Builds resource forks in the classic layout for tests and fuzzer seeds.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace borrin {

// One resource to place in a fork. The id is signed but written as its 16 bit pattern, so -1
// becomes FF FF.
struct ResourceEntry {
    std::uint32_t type;
    std::int16_t id;
    std::vector<std::uint8_t> bytes;
};

// Appends the low `size` bytes of the value, highest first, and drops the bytes above them: 0x1234
// with size 2 gives 12 34. The size must be 1 to 4, since a larger one would shift a 32 bit value
// by its full width.
inline void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int size) {
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A fork laid out by hand: the header, `data` as the data area and `map` after it.
inline std::vector<std::uint8_t> ForkOf(const std::vector<std::uint8_t>& data,
                                        const std::vector<std::uint8_t>& map) {
    std::vector<std::uint8_t> fork;
    // The header is four 4 byte numbers: data offset, map offset, data length, map length. It
    // takes 16 bytes, so 10 bytes of data put the map at 26.
    PutBigEndian(fork, 16, 4);
    PutBigEndian(fork, 16 + static_cast<std::uint32_t>(data.size()), 4);
    PutBigEndian(fork, static_cast<std::uint32_t>(data.size()), 4);
    PutBigEndian(fork, static_cast<std::uint32_t>(map.size()), 4);
    fork.insert(fork.end(), data.begin(), data.end());
    fork.insert(fork.end(), map.begin(), map.end());
    return fork;
}

// One type per entry (each type once in the list).
inline std::vector<std::uint8_t> ResourceForkWith(const std::vector<ResourceEntry>& entries) {
    std::vector<std::uint8_t> data;
    std::vector<std::uint32_t> offsets;
    for (const ResourceEntry& entry : entries) {
        // Taken before the length prefix is written, because a reference points at the prefix and
        // not at the bytes after it.
        offsets.push_back(static_cast<std::uint32_t>(data.size()));
        PutBigEndian(data, static_cast<std::uint32_t>(entry.bytes.size()), 4);
        data.insert(data.end(), entry.bytes.begin(), entry.bytes.end());
    }
    // These 24 bytes and the two 2 byte offsets after them make 28, which is where the type list
    // begins.
    std::vector<std::uint8_t> map(24, 0);
    PutBigEndian(map, 28, 2);  // type list offset
    PutBigEndian(map, 0, 2);   // name list offset
    // Counts are stored less one, so three entries write 2, and the 0 in each type record below
    // means one resource.
    PutBigEndian(map, static_cast<std::uint32_t>(entries.size() - 1), 2);
    // Counted from the start of the type list: 2 bytes of count, then 8 per type. With two entries
    // the references lie at 18 and 30, as each takes 12 bytes.
    const std::uint32_t referencesAt = 2 + 8 * static_cast<std::uint32_t>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        PutBigEndian(map, entries[i].type, 4);
        PutBigEndian(map, 0, 2);
        PutBigEndian(map, referencesAt + 12 * static_cast<std::uint32_t>(i), 2);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        PutBigEndian(map, static_cast<std::uint16_t>(entries[i].id), 2);
        // 0xFFFF as the name offset marks a resource without a name.
        PutBigEndian(map, 0xFFFF, 2);
        PutBigEndian(map, 0, 1);
        PutBigEndian(map, offsets[i], 3);
        PutBigEndian(map, 0, 4);
    }
    return ForkOf(data, map);
}

inline std::vector<std::uint8_t> VersResource(std::uint8_t major, std::uint8_t minorAndBug,
                                              std::uint8_t stage, std::uint8_t nonRelease,
                                              const std::string& shortText, const std::string& longText) {
    // Each text is stored after a single length byte, so it must be at most 255 bytes long.
    std::vector<std::uint8_t> bytes{major, minorAndBug, stage, nonRelease, 0, 0};
    bytes.push_back(static_cast<std::uint8_t>(shortText.size()));
    bytes.insert(bytes.end(), shortText.begin(), shortText.end());
    bytes.push_back(static_cast<std::uint8_t>(longText.size()));
    bytes.insert(bytes.end(), longText.begin(), longText.end());
    return bytes;
}

}  // namespace borrin
