/*
 * Copies the format in one pass from left to right and fills the first placeholder only. The
 * inserted text is not scanned again, so a percent sign in the object stays literal.
 */
#include "TextFormat.h"

namespace lumetra {

std::string formatWithObject(std::string_view format, std::string_view object) {
    std::string text;
    bool filled = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const std::string_view rest = format.substr(i);
        // Tested first, so "%%@" gives "%@" and not a percent sign followed by the object.
        if (rest.starts_with("%%")) {
            text += '%';
            ++i;
        } else if (!filled && rest.starts_with("%@")) {
            text += object;
            filled = true;
            ++i;
        } else if (!filled && rest.starts_with("%1$@")) {
            text += object;
            filled = true;
            i += 3;
        } else {
            text += format[i];
        }
    }
    return text;
}

}  // namespace lumetra
