/*
 * Converts a device info dataset between bytes and fields. Reading and writing keep the same fixed
 * field order, so a change to one has to be made in the other. Numbers go through the byte codec,
 * and an array is written as a 32-bit count followed by 16-bit elements.
 */
#include "Adapter/DeviceInfo.h"

#include <algorithm>

namespace lumetra {
namespace {

bool readArray(ByteReader& reader, std::vector<uint16_t>& array) {
    return reader.remaining() >= 1 && readPtpUInt16Array(reader, array);
}

void appendString(std::vector<uint8_t>& out, const PtpString& string) {
    // An offset is kept rather than a pointer, because the resize may move the buffer.
    const size_t at = out.size();
    out.resize(at + ptpStringSize(string));
    writePtpString(out.data() + at, string);
}

void appendArray(std::vector<uint8_t>& out, const std::vector<uint16_t>& array) {
    const size_t at = out.size();
    // Four bytes of count and two for each element: three elements take 10 bytes.
    out.resize(at + 4 + 2 * array.size());
    uint8_t* p = writeU32(out.data() + at, static_cast<uint32_t>(array.size()));
    for (uint16_t element : array) p = writeU16(p, element);
}

}  // namespace

bool DeviceInfo::read(const uint8_t* data, size_t length) {
    if (data == nullptr || length <= 1) return false;
    ByteReader reader(data, length);
    // The chain stops at the first field that fails. The fields before it already hold new values,
    // so after false the object is partly changed.
    return reader.readU16(standardVersion) && reader.readU32(vendorExtensionId) &&
           reader.readU16(vendorExtensionVersion) && readPtpStringField(reader, vendorExtensionDesc) &&
           reader.readU16(functionalMode) && readArray(reader, operationsSupported) &&
           readArray(reader, eventsSupported) && readArray(reader, devicePropertiesSupported) &&
           readArray(reader, captureFormats) && readArray(reader, imageFormats) &&
           readPtpStringField(reader, manufacturer) && readPtpStringField(reader, model) &&
           readPtpStringField(reader, deviceVersion) && readPtpStringField(reader, serialNumber);
}

bool DeviceInfo::supportsOperation(uint16_t code) const {
    return std::find(operationsSupported.begin(), operationsSupported.end(), code) !=
           operationsSupported.end();
}

std::vector<uint8_t> DeviceInfo::write() const {
    // Room for the three leading numbers, 2 + 4 + 2 bytes.
    std::vector<uint8_t> out(8);
    uint8_t* p = writeU16(out.data(), standardVersion);
    p = writeU32(p, vendorExtensionId);
    writeU16(p, vendorExtensionVersion);
    appendString(out, vendorExtensionDesc);
    out.resize(out.size() + 2);
    // The place is worked out anew from the end, since `p` may have become invalid when the buffer
    // grew.
    writeU16(out.data() + out.size() - 2, functionalMode);
    for (const auto* array :
         {&operationsSupported, &eventsSupported, &devicePropertiesSupported, &captureFormats, &imageFormats})
        appendArray(out, *array);
    for (const auto* string : {&manufacturer, &model, &deviceVersion, &serialNumber})
        appendString(out, *string);
    return out;
}

}  // namespace lumetra
