// PTP strings of camera datasets as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kavrel {

// The PTP string at the start of `bytes` (a count byte, then that many little-endian UTF-16 units,
// the terminating one included) as UTF-8 text up to its first zero unit; *consumed, when given,
// gets 1 + 2 × count. False, with nothing stored, when the string runs past the `size` bytes.
bool PTPStringToCString(const uint8_t* bytes, size_t size, std::string& text, size_t* consumed = nullptr);

}  // namespace kavrel
