#include "AddressMask.h"

#include <cstdint>

#include "LMAddressExtention.h"

namespace lumetra {

namespace {

// The parts of a complete address, most significant first.
std::uint32_t addressBits(std::string_view address) {
    std::uint32_t bits = 0;
    std::uint32_t part = 0;
    for (const char c : address) {
        if (c == '.') {
            bits = (bits << 8) | part;
            part = 0;
        } else {
            part = part * 10 + static_cast<std::uint32_t>(c - '0');
        }
    }
    return (bits << 8) | part;
}

}  // namespace

std::optional<std::string> addressMask(std::string_view address) {
    if (!isValidAddressFormatCompletely(address)) return std::nullopt;
    const std::uint32_t first = addressBits(address) >> 24;
    if (first >= 1 && first <= 126) return "255.0.0.0";
    if (first >= 128 && first <= 191) return "255.255.0.0";
    return "255.255.255.0";
}

bool isValidMaskOfAddress(std::string_view mask) {
    if (!isValidAddressFormatCompletely(mask)) return false;
    const std::uint32_t inverted = ~addressBits(mask);
    // The zeros of a mask, inverted, are a run of low ones: adding one leaves no bit in common.
    return (inverted & (inverted + 1)) == 0;
}

bool LMAddressFormatter::isPartialStringValid(const std::string& partial, std::optional<std::string>&,
                                              std::string&) const {
    return isValidAddressFormatPartially(partial);
}

}  // namespace lumetra
