// The camera's device properties: the standard ones it may list, their values given at start,
// and the Get/Set/Reset/Desc answers. Values are kept as their PTP data bytes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Ptpsock/PtpCodes.h"

namespace camsim {

// The PTP codes, from the shared table.
using namespace ptpwire::codes;

class DeviceProperties {
public:
    // "CODE=VALUE": CODE one of the properties the camera knows (hexadecimal), VALUE a number in
    // the property's range (decimal or 0x-hexadecimal) or, for a text property, its text.
    bool add(std::string_view spec, std::string& error);

    bool empty() const { return values_.empty(); }
    bool has(uint16_t code) const { return values_.contains(code); }
    // The listed properties, ascending.
    std::vector<uint16_t> codes() const;
    // The current value's data bytes, or nothing for a property not listed.
    std::optional<std::vector<uint8_t>> value(uint16_t code) const;
    // The DevicePropDesc dataset (no form), or nothing for a property not listed.
    std::optional<std::vector<uint8_t>> describe(uint16_t code) const;
    // SetDevicePropValue: the PTP response code. Only date-time and white balance may be set;
    // the bytes must be one whole value of the property's type.
    uint16_t set(uint16_t code, std::span<const uint8_t> bytes);
    // ResetDevicePropValue: back to the value given at start.
    uint16_t reset(uint16_t code);

private:
    struct Entry {
        uint16_t type = 0;
        bool settable = false;
        std::vector<uint8_t> initial, current;
    };
    std::map<uint16_t, Entry> values_;
};

// Whether `bytes` hold exactly one value of `type` (a string: its count, units and zero unit).
bool wholeValue(uint16_t type, std::span<const uint8_t> bytes);

}  // namespace camsim
