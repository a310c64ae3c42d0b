/*
 * Judges a key by its length first, and by its digits only once it is too long for a text key.
 * Each encryption maps to a constant row of limits, and wirelessKeyError measures the key against
 * the row that wirelessKeyRule picks.
 */
#include "WirelessKeyRule.h"

#include <algorithm>

#include "orvel/ui/text_field.h"

namespace lumetra {

namespace {

// With all limits at zero only an empty key is valid; a longer one is unusable even if it is
// hexadecimal.
constexpr WirelessKeyRule kNone{0, 0, 0, nullptr};
constexpr WirelessKeyRule kWep64Rule{5, 5, 10, "STR_ERR_WEB64_KEY"};
constexpr WirelessKeyRule kWep128Rule{13, 13, 26, "STR_ERR_WEB128_KEY"};
constexpr WirelessKeyRule kWpaRule{8, 63, 64, "STR_ERR_TKIP_KEY"};

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

const WirelessKeyRule& wirelessKeyRule(std::optional<int> encryption) {
    switch (encryption.value_or(kWep64)) {
        case kNoEncryption:
            return kNone;
        case kWep128:
            return kWep128Rule;
        case kTkip:
        case kAes:
            return kWpaRule;
        default:
            return kWep64Rule;
    }
}

int wirelessKeyError(std::optional<int> encryption, std::string_view key) {
    const WirelessKeyRule& rule = wirelessKeyRule(encryption);
    const std::size_t length = orvel::ui::characterCount(key);
    if (length >= rule.textMinimum && length <= rule.textMaximum) return kKeyValid;
    if (length < rule.textMinimum) return kKeyTooShort;
    // A character outside ASCII is never a hexadecimal digit, so bytes judge as well as characters.
    const bool allHex = std::ranges::all_of(key, isHexDigit);
    // For WEP64, "12345678" is past 5 characters but short of 10 digits, so it is incomplete,
    // while "1234567x" is unusable. Under the WPA rule 8 to 63 characters have already passed as
    // text, so incomplete cannot occur there.
    if (allHex && length == rule.hexLength) return kKeyValid;
    if (allHex && length < rule.hexLength) return kKeyHexIncomplete;
    return kKeyUnusable;
}

}  // namespace lumetra
