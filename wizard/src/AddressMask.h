// Subnet masks of the TCP/IP settings: the mask an address's class suggests, whether a text is a
// usable mask, and the formatter that keeps an address field to a partial dotted address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orvel/ui/control.h"

namespace lumetra {

// By the first part of a complete address: 1-126 "255.0.0.0", 128-191 "255.255.0.0", any other
// "255.255.255.0"; none for a text that is not a complete address.
std::optional<std::string> addressMask(std::string_view address);
// A complete address whose 32 bits are ones followed only by zeros.
bool isValidMaskOfAddress(std::string_view mask);

// Refuses every keystroke that would leave the field other than a partial dotted address; the
// text is the value.
class LMAddressFormatter : public orvel::ui::Formatter {
public:
    bool isPartialStringValid(const std::string& partial, std::optional<std::string>& replacement,
                              std::string& error) const override;
};

}  // namespace lumetra
