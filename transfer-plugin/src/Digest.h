// A 64-bit digest of bytes (FNV-1a), for what must be known again after a
// kill or a power cut: the stamp's bytes, a copy's content.
#pragma once

#include <cstdint>
#include <string_view>

namespace ovt {

inline constexpr uint64_t kDigestStart = 0xcbf29ce484222325ULL;

// Continued from `digest`, so that several stretches make one digest.
inline uint64_t DigestOf(std::string_view bytes, uint64_t digest = kDigestStart) {
    for (const char byte : bytes) digest = (digest ^ static_cast<unsigned char>(byte)) * 0x100000001b3ULL;
    return digest;
}

}  // namespace ovt
