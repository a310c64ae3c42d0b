// Device property values as a camera sends them, and the names the module shows for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kavrel {

// The longest property text the module keeps (its 256-byte field with the terminator).
constexpr size_t kMaxPropertyText = 255;

// A PTP string value read within `size` bytes, as UTF-8 cut on a character boundary to
// kMaxPropertyText bytes; nothing when not even its count byte arrived or its units run past the
// bytes (a value shorter than its type).
std::optional<std::string> ParsePropertyString(const uint8_t* data, size_t size);
// A 16-bit value; nothing when fewer than two bytes arrived.
std::optional<uint16_t> ParsePropertyU16(const uint8_t* data, size_t size);
// The name of an enumerated property's value ("Vendor-defined" beyond the table with bit 0x8000,
// else "Reserved").
std::string PropertyValueName(uint16_t property, uint16_t value);
// The dictionary key of a property's text; empty for a property without one.
const char* PropertyKey(uint16_t property);

}  // namespace kavrel
