/*
 * Turns the raw bytes of a device property into text the module can show, by two routes. A string
 * value goes through ParsePropertyString, while an enumerated one is read by ParsePropertyU16 and
 * then named by PropertyValueName. Names and dictionary keys come from the same constant table,
 * kTables, so one entry there serves both lookups. No other state is shared, and the calls may
 * come in any order.
 */
#include "PropertyValues.h"

#include <iterator>

#include "PtpDataset.h"

namespace kavrel {
namespace {

struct NameTable {
    uint16_t property;
    const char* key;
    std::initializer_list<const char*> names;  // by value from 0; empty for texts that are no enumeration
};

// A name's place in its list is the value it stands for, so a name put in the middle shifts those
// after it. For 0x5005 the value 4 picks Daylight, the fifth name.
const NameTable kTables[] = {
    {0x5001, "Battery Level", {}},
    {0x5003, "Image Size", {}},
    {0x5006, "RGB Gain", {}},
    {0x5005,
     "White Balance",
     {"Undefined", "Manual", "Automatic", "One-push Automatic", "Daylight", "Fluorescent", "Tungsten",
      "Flash"}},
    {0x500A, "Focus Mode", {"Undefined", "Manual", "Automatic", "Automatic Macro(close-up)"}},
    {0x500B,
     "Exposure Metering Mode",
     {"Undefined", "Average", "Center-weighted-average", "Multi-spot", "Center-spot"}},
    {0x500C,
     "Flash Mode",
     {"Undefined", "Auto Flash", "Flash Off", "Fill Flash", "Red Eye Auto", "Red Eye Fill", "External Sync"}},
    {0x500E,
     "Exposure Program Mode",
     {"Undefined", "Manual", "Automatic", "Aperture Priority", "Shutter Priority",
      "Program Creative (greater depth of field)", "Program Action (faster shutter speed)", "Portrait"}},
    {0x5013, "Still Capture Mode", {"Undefined", "Normal", "Burst", "Timelapse"}},
    {0x5017, "Effect Mode", {"Undefined", "Standard (color)", "Black & White", "Sepia"}},
    {0x501C, "Focus Metering Mode", {"Undefined", "Center-spot", "Multi-spot"}},
};

const NameTable* TableOf(uint16_t property) {
    for (const NameTable& table : kTables)
        if (table.property == property) return &table;
    return nullptr;
}

}  // namespace

std::optional<std::string> ParsePropertyString(const uint8_t* data, size_t size) {
    DatasetReader reader(data, size);
    std::string text;
    if (!reader.String(text)) return std::nullopt;
    return CutUtf8(text, kMaxPropertyText);
}

std::optional<uint16_t> ParsePropertyU16(const uint8_t* data, size_t size) {
    DatasetReader reader(data, size);
    uint16_t value = 0;
    if (!reader.U16(value)) return std::nullopt;
    return value;
}

std::string PropertyValueName(uint16_t property, uint16_t value) {
    const NameTable* table = TableOf(property);
    // An empty list has size 0, so a property with free text falls through to the fallback, as an
    // unknown property does. For 0x5005, 0x8001 is past the eight names and has the top bit set:
    // Vendor-defined.
    if (table && value < table->names.size()) return *std::next(table->names.begin(), value);
    return (value & 0x8000) ? "Vendor-defined" : "Reserved";
}

const char* PropertyKey(uint16_t property) {
    const NameTable* table = TableOf(property);
    return table ? table->key : "";
}

}  // namespace kavrel
