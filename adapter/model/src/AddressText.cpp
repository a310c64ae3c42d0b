#include "Adapter/AddressText.h"

#include <array>
#include <bit>
#include <optional>

namespace lumetra {
namespace {

// The leading decimal integer of a part, as the C library's atoi reads it, cut to 8 bits.
uint8_t partValue(std::string_view part) {
    size_t i = 0;
    while (i < part.size() && (part[i] == ' ' || part[i] == '\t')) ++i;
    bool negative = false;
    if (i < part.size() && (part[i] == '-' || part[i] == '+')) negative = part[i++] == '-';
    uint32_t value = 0;
    for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) value = value * 10 + (part[i] - '0');
    // The cut wraps: "256" gives 0 and "-1" gives 255, while a part without digits gives 0.
    return static_cast<uint8_t>(negative ? 0u - value : value);
}

std::optional<std::array<uint8_t, 4>> fourParts(std::string_view text) {
    std::array<uint8_t, 4> parts{};
    size_t count = 0;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        // Checked before the store, so a fifth part ends the read instead of going beyond the
        // array. "1.2.3.4." has an empty fifth part and is refused too.
        if (count == 4) return std::nullopt;
        parts[count++] = partValue(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (count != 4) return std::nullopt;
    return parts;
}

}  // namespace

uint32_t ipv4FromText(std::string_view text) {
    const auto parts = fourParts(text);
    if (!parts) return 0;
    return static_cast<uint32_t>((*parts)[0]) << 24 | static_cast<uint32_t>((*parts)[1]) << 16 |
           static_cast<uint32_t>((*parts)[2]) << 8 | (*parts)[3];
}

std::string ipv4ToText(uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

int bitCount8(int value) { return std::popcount(static_cast<unsigned>(value) & 0xFFu); }

int prefixLengthFromMaskText(std::string_view text) {
    const auto parts = fourParts(text);
    if (!parts) return 0;
    int bits = 0;
    for (uint8_t part : *parts) bits += bitCount8(part);
    return bits;
}

std::string maskTextFromPrefixLength(int n) {
    n = n < 0 ? 0 : n > 32 ? 32 : n;
    // A 32-bit value may not be shifted by 32, so length 0 is handled apart. 24 shifts by 8 and
    // gives 0xFFFFFF00, 255.255.255.0.
    const uint32_t mask = n == 0 ? 0 : ~uint32_t{0} << (32 - n);
    return ipv4ToText(mask);
}

}  // namespace lumetra
