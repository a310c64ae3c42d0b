// Reading PTP datasets (little-endian values, counted arrays, UTF-16 strings) from the bytes a
// camera sent, never past them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Ptpsock/PtpWire.h"

namespace kavrel {

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::vector<uint16_t>& units);
// The longest prefix of `text` of at most `limit` bytes that ends on a character boundary.
std::string CutUtf8(std::string_view text, size_t limit);
// 8-bit text to a PTP string: count byte (length + 1, 0 for an empty text), UTF-16 units, zero unit.
std::vector<uint8_t> CStringToPTPString(std::string_view text);
// Appends the value's low `bytes` bytes, least significant first (PTP's byte order).
void PutLE(std::vector<uint8_t>& out, uint32_t value, int bytes);

// The shared bounded reader, with the module's rule on top: once a read has failed, every later
// one fails too, so that no field is taken from the wrong place.
class DatasetReader {
public:
    DatasetReader(const uint8_t* data, size_t size) : m_reader(data, size) {}

    // Each read fails (and every later one too) when the value does not lie within the bytes.
    bool U8(uint8_t& value) { return ok() && m_reader.readU8(value); }
    bool U16(uint16_t& value) { return ok() && m_reader.readU16(value); }
    bool U32(uint32_t& value) { return ok() && m_reader.readU32(value); }
    bool U64(uint64_t& value) { return ok() && m_reader.readU64(value); }
    // A PTP string as UTF-8; the count covers the terminating unit, which may be missing.
    bool String(std::string& value) { return ok() && m_reader.readString(value); }
    // An array of 16- or 32-bit values; its count is checked against the bytes left first.
    bool U16Array(std::vector<uint16_t>& values) { return ok() && m_reader.readU16Array(values); }
    bool U32Array(std::vector<uint32_t>& values) { return ok() && m_reader.readU32Array(values); }

    bool ok() const { return !m_reader.failed(); }
    size_t offset() const { return m_reader.position(); }

private:
    ptpwire::Reader m_reader;
};

}  // namespace kavrel
