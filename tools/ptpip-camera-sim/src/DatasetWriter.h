// Little-endian PTP dataset encoding for what the camera sends.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace camsim {

// A PTP string holds at most 254 code units before its terminating zero unit.
constexpr size_t kMaxPtpStringUnits = 254;

class DatasetWriter {
public:
    void u8(uint8_t v);
    void u16(uint16_t v);
    void u32(uint32_t v);
    void u64(uint64_t v);
    void arrayU16(std::span<const uint16_t> values);
    void arrayU32(std::span<const uint32_t> values);
    // Count byte (units + terminator, 0 for the empty string), UTF-16LE units,
    // zero unit. Callers check lengths first; longer text is cut at 254 units.
    void string(std::u16string_view text);
    // The raw pieces, for datasets that are malformed on purpose.
    void rawUnits(std::u16string_view units);

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace camsim
