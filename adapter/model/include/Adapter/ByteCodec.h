// Little-endian integers of the adapter's datasets: a bounded reader and plain writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lumetra {

// Reads values from a byte range without ever passing its end: a read that does not fit
// answers false and leaves the position where it was.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}

    size_t position() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }
    const uint8_t* current() const { return data_ + pos_; }
    // Moves on by n bytes, at most to the end.
    void skip(size_t n) { pos_ += n < remaining() ? n : remaining(); }

    bool readU8(uint8_t& value);
    bool readU16(uint16_t& value);
    bool readU32(uint32_t& value);
    // n bytes as they stand.
    bool readBytes(size_t n, std::string& bytes);

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Each writes at p and answers the position after the value.
uint8_t* writeU8(uint8_t* p, uint8_t value);
uint8_t* writeU16(uint8_t* p, uint16_t value);
uint8_t* writeU32(uint8_t* p, uint32_t value);

}  // namespace lumetra
