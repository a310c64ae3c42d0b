// Reads back what the camera's datasets hold, independently of the writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct DatasetReader {
    const std::vector<uint8_t>& bytes;
    size_t pos = 0;

    bool has(size_t n) const { return pos + n <= bytes.size(); }
    std::optional<uint64_t> le(size_t n) {
        if (!has(n)) return std::nullopt;
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v |= uint64_t(bytes[pos + i]) << (8 * i);
        pos += n;
        return v;
    }
    uint8_t u8() { return uint8_t(le(1).value()); }
    uint16_t u16() { return uint16_t(le(2).value()); }
    uint32_t u32() { return uint32_t(le(4).value()); }
    uint64_t u64() { return le(8).value(); }
    std::vector<uint16_t> arrayU16() {
        std::vector<uint16_t> out(u32());
        for (uint16_t& v : out) v = u16();
        return out;
    }
    std::vector<uint32_t> arrayU32() {
        std::vector<uint32_t> out(u32());
        for (uint32_t& v : out) v = u32();
        return out;
    }
    // A well-formed PTP string, as ASCII/UTF-16 units; nothing when the
    // count runs past the data or the last unit is not zero.
    std::optional<std::u16string> string() {
        const auto count = le(1);
        if (!count) return std::nullopt;
        std::u16string units;
        for (uint64_t i = 0; i < *count; ++i) {
            const auto unit = le(2);
            if (!unit) return std::nullopt;
            units.push_back(char16_t(*unit));
        }
        if (*count == 0) return units;
        if (units.back() != 0) return std::nullopt;
        units.pop_back();
        return units;
    }
    bool atEnd() const { return pos == bytes.size(); }
};
