/*
 * Appends PTP dataset fields to one growing buffer; the wider integers are built from the narrower
 * ones, low half first, so the byte order is settled in u16 alone.
 */
#include "DatasetWriter.h"

namespace camsim {

void DatasetWriter::u8(uint8_t v) { bytes_.push_back(v); }

void DatasetWriter::u16(uint16_t v) {
    bytes_.push_back(uint8_t(v));
    bytes_.push_back(uint8_t(v >> 8));
}

void DatasetWriter::u32(uint32_t v) {
    u16(uint16_t(v));
    u16(uint16_t(v >> 16));
}

void DatasetWriter::u64(uint64_t v) {
    u32(uint32_t(v));
    u32(uint32_t(v >> 32));
}

void DatasetWriter::arrayU16(std::span<const uint16_t> values) {
    u32(uint32_t(values.size()));
    for (uint16_t v : values) u16(v);
}

void DatasetWriter::arrayU32(std::span<const uint32_t> values) {
    u32(uint32_t(values.size()));
    for (uint32_t v : values) u32(v);
}

void DatasetWriter::string(std::u16string_view text) {
    if (text.empty()) {
        u8(0);
        return;
    }
    // After the cut, units plus terminator come to at most 255, which still fits the count byte.
    text = text.substr(0, kMaxPtpStringUnits);
    u8(uint8_t(text.size() + 1));
    rawUnits(text);
    u16(0);
}

void DatasetWriter::rawUnits(std::u16string_view units) {
    for (char16_t unit : units) u16(uint16_t(unit));
}

}  // namespace camsim
