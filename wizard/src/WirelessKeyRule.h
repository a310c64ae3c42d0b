// The rule a wireless network key must keep for the chosen encryption: a text key of some lengths,
// or a key of hexadecimal digits of one length; and why a key breaks it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace lumetra {

// Encryption codes of a profile.
enum Encryption : int { kNoEncryption = 0, kWep64 = 1, kWep128 = 2, kTkip = 3, kAes = 4 };

struct WirelessKeyRule {
    std::size_t textMinimum;
    std::size_t textMaximum;
    std::size_t hexLength;   // 0: no hexadecimal form
    const char* messageKey;  // null: the rule has no message
};

// Why a key breaks its rule. A code carrying both kKeyHexIncomplete and kKeyNoHexForm cannot become
// valid by typing more, so only then is the message shown while the user types.
enum WirelessKeyError : int {
    kKeyValid = 0,
    kKeyTooShort = 1,
    kKeyHexIncomplete = 2,
    kKeyNoHexForm = 4,
    kKeyUnusable = kKeyHexIncomplete | kKeyNoHexForm,
};

// The rule of an encryption; none (no usable selection) and unknown codes take the WEP64 rule.
const WirelessKeyRule& wirelessKeyRule(std::optional<int> encryption);
// kKeyValid, kKeyTooShort, kKeyHexIncomplete (longer than a text key, hexadecimal, short of the
// hexadecimal length) or kKeyUnusable.
// Lengths count characters, not bytes.
int wirelessKeyError(std::optional<int> encryption, std::string_view key);
// While typing, the message shows only for a key that cannot become valid any more.
inline bool showsKeyMessageWhileTyping(int error) { return (error & kKeyUnusable) == kKeyUnusable; }

}  // namespace lumetra
