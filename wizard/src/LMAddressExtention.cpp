/*
 * Judges address text by cutting it at the dots and checking each piece as a decimal number. The
 * partial check also takes empty pieces, so "192.168." passes while it is typed; the complete
 * check needs four pieces that each pass.
 */
#include "LMAddressExtention.h"

#include <algorithm>
#include <vector>

namespace lumetra {

namespace {

// Gives one part more than there are dots: "10." yields "10" and an empty part, empty text one
// empty part. The views point into the caller's text and must not outlive it.
std::vector<std::string_view> splitAtDots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        parts.push_back(
            text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

}  // namespace

bool isValidAddressPart(std::string_view text) {
    // The cap of three digits keeps the sum below at 999 or less, so it cannot overflow.
    if (text.empty() || text.size() > 3) return false;
    if (!std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return false;
    int value = 0;
    for (const char c : text) value = value * 10 + (c - '0');
    if (value > 255) return false;
    // "0" passes and "00" does not; a leading zero before another digit, as in "01", is taken.
    return value != 0 || text.size() == 1;
}

bool isValidAddressFormatPartially(std::string_view text) {
    const auto parts = splitAtDots(text);
    return parts.size() <= 4 && std::ranges::all_of(parts, [](std::string_view part) {
               return part.empty() || isValidAddressPart(part);
           });
}

bool isValidAddressFormatCompletely(std::string_view text) {
    const auto parts = splitAtDots(text);
    return parts.size() == 4 && std::ranges::all_of(parts, isValidAddressPart);
}

}  // namespace lumetra
