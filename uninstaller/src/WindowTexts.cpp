/*
 * Resolves a key through two text tables, the handed-over one first, and fills placeholders in a
 * single left-to-right pass, so a value that itself holds "%@" is not expanded again.
 */
#include "WindowTexts.h"

namespace sweeptor {

// A numbered placeholder leaves the running count alone: "%2$@ of %@" with {"a", "b"} gives "b of
// a".
std::string FillPlaceholders(std::string_view format, const std::vector<std::string>& values) {
    std::string out;
    std::size_t next = 0;  // the value "%@" takes
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        const char after = format[i + 1];
        if (after == '%') {
            out += '%';
            ++i;
        } else if (after == '@' && next < values.size()) {
            out += values[next++];
            ++i;
        } else if (after >= '1' && after <= '9' && format.substr(i + 2, 2) == "$@" &&
                   std::size_t(after - '1') < values.size()) {
            out += values[std::size_t(after - '1')];
            i += 3;
        } else {
            // Only the "%" is copied here; the characters after it are read by the next passes.
            out += '%';
        }
    }
    return out;
}

// Without a handed-over localization both tables are made for the process's own.
WindowTexts::WindowTexts(const orvel::Bundle& bundle, const std::optional<std::string>& handedOver,
                         const std::optional<std::string>& own)
    : handedOver_(bundle, handedOver ? handedOver : own), own_(bundle, own) {}

std::string WindowTexts::localizedString(const std::string& key) const {
    if (key.empty()) return {};
    return handedOver_.find(key).value_or(own_(key));
}

std::string WindowTexts::localizedString(const std::string& key,
                                         const std::vector<std::string>& values) const {
    if (key.empty()) return {};
    if (const auto text = handedOver_.find(key)) return FillPlaceholders(*text, values);
    return own_(key);
}

}  // namespace sweeptor
