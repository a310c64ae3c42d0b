// Descriptors: typed bytes, and lists of descriptors, as plain values the caller owns.
#pragma once

#include <cstdint>
#include <vector>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

using DescType = std::uint32_t;
using AEKeyword = std::uint32_t;

inline constexpr DescType typeNull = 0x6e756c6c;                 // 'null'
inline constexpr DescType typeWildCard = 0x2a2a2a2a;             // '****'
inline constexpr DescType typeAEList = 0x6c697374;               // 'list'
inline constexpr DescType typeChar = 0x54455854;                 // 'TEXT'
inline constexpr DescType typeAlias = 0x616c6973;                // 'alis'
inline constexpr DescType typeSInt16 = 0x73686f72;               // 'shor'
inline constexpr DescType typeProcessSerialNumber = 0x70736e20;  // 'psn '
inline constexpr DescType typeKernelProcessID = 0x6b706964;      // 'kpid'
inline constexpr AEKeyword keyDirectObject = 0x2d2d2d2d;         // '----'
inline constexpr AEKeyword keyErrorNumber = 0x6572726e;          // 'errn'

// A plain descriptor holds bytes; a list ('list') holds items instead. A default one is the null
// descriptor.
struct AEDesc {
    DescType descriptorType = typeNull;
    std::vector<std::uint8_t> data;
    std::vector<AEDesc> items;
    bool operator==(const AEDesc&) const = default;
};

}  // namespace borrin

#pragma GCC visibility pop
