/*
 * Copies the transport's device record into owned strings and derives a camera's two identifiers
 * from it. ReadDeviceRecord takes a field only if the record's size reaches it; RawDeviceId picks
 * the record's identifier or the device path, and MakeDeviceId cleans that choice. Nothing here
 * keeps state or a pointer into the record.
 */
#include "DeviceIdentity.h"

#include <cstddef>

namespace nimbrel {

namespace {

constexpr size_t kMaxCleanedId = 172;
// The transport's texts are short; a longer one is not taken whole.
constexpr size_t kMaxRecordText = 4096;
constexpr size_t kMaxProtocols = 64;

// A null record has no fields, so ReadDeviceRecord accepts null and returns its defaults. Ask this
// before reading a field: a short record ends before the later ones.
bool Has(const PtpiDeviceDesc* record, size_t offset) { return record != nullptr && record->size > offset; }

std::wstring Text(const wchar_t* text) {
    std::wstring value;
    for (size_t i = 0; text != nullptr && text[i] != 0 && i < kMaxRecordText; ++i) value.push_back(text[i]);
    return value;
}

}  // namespace

DeviceRecordFields ReadDeviceRecord(const PtpiDeviceDesc* record) {
    DeviceRecordFields fields;
    if (Has(record, offsetof(PtpiDeviceDesc, flags))) fields.came = (record->flags & PTPI_DEVICE_CAME) != 0;
    if (Has(record, offsetof(PtpiDeviceDesc, friendlyName)) && record->friendlyName) {
        fields.friendlyName = Text(record->friendlyName);
        fields.hasName = true;
    }
    if (Has(record, offsetof(PtpiDeviceDesc, deviceId)) && record->deviceId) {
        fields.deviceId = Text(record->deviceId);
        // An empty identifier counts as none, so that RawDeviceId falls back to the path; an empty
        // name, vendor or product still counts as given.
        fields.hasId = !fields.deviceId.empty();
    }
    if (Has(record, offsetof(PtpiDeviceDesc, vendorId)) && record->vendorId) {
        fields.vendorId = Text(record->vendorId);
        fields.hasVendor = true;
    }
    if (Has(record, offsetof(PtpiDeviceDesc, productId)) && record->productId) {
        fields.productId = Text(record->productId);
        fields.hasProduct = true;
    }
    if (Has(record, offsetof(PtpiDeviceDesc, protocolVersion))) {
        fields.version = record->protocolVersion;
        fields.hasVersion = true;
    }
    if (Has(record, offsetof(PtpiDeviceDesc, appProtocols)) && record->appProtocols) {
        // Set even when the list turns out empty, so a reader must check protocols before taking
        // its first element.
        fields.hasProtocols = true;
        for (size_t i = 0; record->appProtocols[i] != nullptr && i < kMaxProtocols; ++i)
            fields.protocols.push_back(Text(record->appProtocols[i]));
    }
    return fields;
}

std::wstring RawDeviceId(const std::wstring& devicePath, const PtpiDeviceDesc* record) {
    DeviceRecordFields fields = ReadDeviceRecord(record);
    return fields.hasId ? fields.deviceId : devicePath;
}

std::wstring MakeDeviceId(const std::wstring& devicePath, const PtpiDeviceDesc* record) {
    std::wstring id = RawDeviceId(devicePath, record);
    if (id.size() > kMaxCleanedId) id.resize(kMaxCleanedId);
    // The order of the three steps matters, as each can produce what the next replaces: 0xAC
    // becomes 0x2C, a comma, and then an ampersand; 0x80 becomes 0 and then 64, which is '@'.
    for (wchar_t& c : id) {
        if (static_cast<uint32_t>(c) >= 128) c = static_cast<wchar_t>(static_cast<uint32_t>(c) & 0x7F);
        if (c < 32) c = static_cast<wchar_t>(c + 64);
        if (c == L',' || c == L'\\') c = L'&';
    }
    return id;
}

}  // namespace nimbrel
