// Reading PTP datasets (little-endian values, counted arrays, UTF-16 strings) from the bytes a
// camera sent, never past them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::vector<uint16_t>& units);
// The longest prefix of `text` of at most `limit` bytes that ends on a character boundary.
std::string CutUtf8(std::string_view text, size_t limit);
// 8-bit text to a PTP string: count byte (length + 1, 0 for an empty text), UTF-16 units, zero unit.
std::vector<uint8_t> CStringToPTPString(std::string_view text);

class DatasetReader {
public:
    DatasetReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    // Each read fails (and every later one too) when the value does not lie within the bytes.
    bool U8(uint8_t& value);
    bool U16(uint16_t& value);
    bool U32(uint32_t& value);
    bool U64(uint64_t& value);
    // A PTP string as UTF-8; the count covers the terminating unit, which may be missing.
    bool String(std::string& value);
    // An array of 16- or 32-bit values; its count is checked against the bytes left first.
    bool U16Array(std::vector<uint16_t>& values);
    bool U32Array(std::vector<uint32_t>& values);

    bool ok() const { return m_ok; }
    size_t offset() const { return m_offset; }

private:
    bool Take(void* out, size_t size);

    const uint8_t* m_data;
    size_t m_size;
    size_t m_offset = 0;
    bool m_ok = true;
};

}  // namespace kavrel
