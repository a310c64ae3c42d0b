// Tunable values of the windows: a compiled-in default that a key of a constant list may override;
// a value of the wrong kind is ignored.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "QNBundleResources.h"
#include "orvel/clock.h"
#include "orvel/ui/property_value.h"

namespace qn {

// A time the windows are given in seconds, as the run loop's timers take it.
inline orvel::Duration Seconds(double seconds) {
    return std::chrono::duration_cast<orvel::Duration>(std::chrono::duration<double>(seconds));
}

// A number (real or integer).
double QNConstantDouble(QNBundleResources* resources, std::string_view file, std::string_view key,
                        double fallback);
// A whole number that is not negative.
std::uint64_t QNConstantUnsigned(QNBundleResources* resources, std::string_view file, std::string_view key,
                                 std::uint64_t fallback);
// A whole number that fits an int.
int QNConstantInt(QNBundleResources* resources, std::string_view file, std::string_view key, int fallback);
bool QNConstantBool(QNBundleResources* resources, std::string_view file, std::string_view key, bool fallback);
// A colour in the "r g b a" text form.
orvel::ui::Color QNConstantColor(QNBundleResources* resources, std::string_view file, std::string_view key,
                                 orvel::ui::Color fallback);
// A text; null when missing or not a text.
const std::string* QNConstantString(QNBundleResources* resources, std::string_view file,
                                    std::string_view key);

}  // namespace qn
