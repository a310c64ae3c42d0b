// The text colours of labels beside controls that are on or off.
#pragma once

#include "orvel/ui/property_value.h"

namespace lumetra {

inline orvel::ui::Color controlTextColor() { return orvel::ui::Color::black(); }
inline orvel::ui::Color disabledControlTextColor() { return {0.55, 0.55, 0.55, 1}; }
inline orvel::ui::Color labelColorFor(bool enabled) {
    return enabled ? controlTextColor() : disabledControlTextColor();
}

}  // namespace lumetra
