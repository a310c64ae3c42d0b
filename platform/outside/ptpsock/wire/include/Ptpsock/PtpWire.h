// PTP dataset values on the wire: a bounded little-endian reader, a writer, and PTP strings.
//
// The reader's one failure rule: a value that does not lie whole within the bytes left is not
// read; the call answers false, takes nothing (the position stays) and failed() turns true.
// A counted array or string is checked against the bytes left before anything is taken, so a
// count from outside never makes room for more than the bytes can hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ptpwire {

// A PTP string holds at most 255 units, its terminating zero unit included.
inline constexpr size_t kMaxStringCharacters = 254;

class Reader {
public:
    // Reads data[position, size); a null `data` has no bytes.
    Reader(const uint8_t* data, size_t size, size_t position = 0)
        : data_(data), size_(data ? size : 0), pos_(position < size_ ? position : size_) {}
    explicit Reader(std::span<const uint8_t> bytes) : Reader(bytes.data(), bytes.size()) {}

    size_t position() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }
    const uint8_t* current() const { return data_ + pos_; }
    bool failed() const { return failed_; }
    // Moves on by n bytes, at most to the end.
    void skip(size_t n) { pos_ += n < remaining() ? n : remaining(); }

    bool readU8(uint8_t& value);
    bool readU16(uint16_t& value);
    bool readU32(uint32_t& value);
    bool readU64(uint64_t& value);
    // n bytes as they stand.
    bool readBytes(size_t n, std::string& bytes);
    // A u32 count, then that many elements.
    bool readU16Array(std::vector<uint16_t>& values);
    bool readU32Array(std::vector<uint32_t>& values);
    // A PTP string: a count byte, then that many UTF-16LE units (the terminator among them, when
    // the sender wrote it). `units` gets them all as they stand.
    bool readStringUnits(std::u16string& units);
    // The same as UTF-8 text up to the first zero unit; what is no UTF-16 becomes U+FFFD.
    bool readString(std::string& text);

private:
    bool fail();
    template <typename T>
    bool readLE(T& value);
    template <typename T>
    bool readArray(std::vector<T>& values);

    const uint8_t* data_;
    size_t size_;
    size_t pos_;
    bool failed_ = false;
};

// Stores a value little-endian at p and answers the position after it.
uint8_t* storeU8(uint8_t* p, uint8_t value);
uint8_t* storeU16(uint8_t* p, uint16_t value);
uint8_t* storeU32(uint8_t* p, uint32_t value);

// Builds a dataset by appending values.
class Writer {
public:
    void u8(uint8_t v);
    void u16(uint16_t v);
    void u32(uint32_t v);
    void u64(uint64_t v);
    void arrayU16(std::span<const uint16_t> values);
    void arrayU32(std::span<const uint32_t> values);
    // A PTP string of these units: the count byte (units and terminator; 0 and nothing else for no
    // units), the units, the zero unit. Units past the 254th are left out.
    void string(std::u16string_view units);
    // UTF-8 text as a PTP string (invalid bytes as U+FFFD), cut as above.
    void string(std::string_view utf8);
    // Units without count or terminator, for datasets that are malformed on purpose.
    void rawUnits(std::u16string_view units);

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace ptpwire
