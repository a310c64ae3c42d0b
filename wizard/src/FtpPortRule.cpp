/*
 * Checks a typed port as a whole text, both for the formatter during typing and for other callers.
 */
#include "FtpPortRule.h"

#include <algorithm>

namespace lumetra {

bool isValidPortCompletely(std::string_view text) {
    // Limits the value to 99999, so the sum below cannot overflow a long.
    if (text.size() > 5) return false;
    if (!std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return false;
    long value = 0;
    for (const char c : text) value = value * 10 + (c - '0');
    if (value > 65535) return false;
    // "0" and "080" pass, "00" does not.
    return value != 0 || text.size() < 2;
}

bool LMPortFormatterFTPSettings::isPartialStringValid(const std::string& partial, std::optional<std::string>&,
                                                      std::string&) const {
    return isValidPortCompletely(partial);
}

}  // namespace lumetra
