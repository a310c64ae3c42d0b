// IPv4 addresses and subnet masks between dotted text and numbers (first octet in the high byte).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumetra {

// Exactly four dot-separated parts, each read as a decimal integer (no number gives 0) and cut to
// 8 bits; any other text gives 0.
uint32_t ipv4FromText(std::string_view text);
std::string ipv4ToText(uint32_t address);
// The one bits of the four parts (each cut to 8 bits); 0 unless exactly four parts.
int prefixLengthFromMaskText(std::string_view text);
int bitCount8(int value);
// The mask with the n highest bits set; n below 0 counts as 0 and above 32 as 32.
std::string maskTextFromPrefixLength(int n);

}  // namespace lumetra
