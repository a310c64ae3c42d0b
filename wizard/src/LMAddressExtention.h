// Judges dotted IPv4 address text as the TCP/IP settings are typed: one part, a text on its way to
// an address, a whole address.
#pragma once

#include <string_view>

namespace lumetra {

// Only digits, at most 3 of them, at most 255; a zero written with more than one digit is refused.
bool isValidAddressPart(std::string_view text);
// At most 4 parts at the dots, every non-empty one valid.
bool isValidAddressFormatPartially(std::string_view text);
// Exactly 4 valid parts.
bool isValidAddressFormatCompletely(std::string_view text);

}  // namespace lumetra
