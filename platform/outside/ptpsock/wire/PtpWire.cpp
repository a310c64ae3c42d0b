// The bounded reader and the writer of PTP datasets.
#include "Ptpsock/PtpWire.h"

#include <orvel/text.h>

namespace ptpwire {

// Turns PTP dataset bytes into values and back, low byte first whatever the host's own byte order.
// The integer reads go through readLE, which moves the position only on success; arrays and
// strings are walked by a second Reader, whose end position is taken over once the whole value is
// known to fit. Writer builds its wider integers from narrower ones, low half first. The failure
// flag set here stays set through later successful reads.
bool Reader::fail() {
    failed_ = true;
    return false;
}

template <typename T>
bool Reader::readLE(T& value) {
    if (remaining() < sizeof(T)) return fail();
    // Bytes 34 12 give 0x34 | 0x12 << 8 = 0x1234.
    T result = 0;
    for (size_t i = 0; i < sizeof(T); ++i) result = T(result | T(data_[pos_ + i]) << (8 * i));
    value = result;
    pos_ += sizeof(T);
    return true;
}

bool Reader::readU8(uint8_t& value) { return readLE(value); }
bool Reader::readU16(uint16_t& value) { return readLE(value); }
bool Reader::readU32(uint32_t& value) { return readLE(value); }
bool Reader::readU64(uint64_t& value) { return readLE(value); }

bool Reader::readBytes(size_t n, std::string& bytes) {
    if (remaining() < n) return fail();
    bytes.assign(reinterpret_cast<const char*>(current()), n);
    pos_ += n;
    return true;
}

template <typename T>
bool Reader::readArray(std::vector<T>& values) {
    if (remaining() < 4) return fail();
    Reader attempt(data_, size_, pos_);
    uint32_t count = 0;
    // With 10 bytes left after the count, 10 / 4 makes room for two u32 elements, so a count of 3
    // fails. Dividing the bytes, not multiplying the count, keeps the test from overflowing.
    attempt.readU32(count);
    // The count is the sender's: it is held to the bytes left before any room is made.
    if (attempt.remaining() / sizeof(T) < count) return fail();
    values.resize(count);
    for (T& value : values) attempt.readLE(value);
    pos_ = attempt.pos_;
    return true;
}

bool Reader::readU16Array(std::vector<uint16_t>& values) { return readArray(values); }
bool Reader::readU32Array(std::vector<uint32_t>& values) { return readArray(values); }

bool Reader::readStringUnits(std::u16string& units) {
    if (remaining() < 1) return fail();
    const size_t count = data_[pos_];
    // The check above keeps remaining() - 1 from wrapping below zero. A count of 3 needs six more
    // bytes, seven in all.
    if (remaining() - 1 < 2 * count) return fail();
    Reader attempt(data_, size_, pos_ + 1);
    units.resize(count);
    for (char16_t& unit : units) {
        uint16_t value = 0;
        attempt.readU16(value);
        unit = char16_t(value);
    }
    pos_ = attempt.pos_;
    return true;
}

bool Reader::readString(std::string& text) {
    std::u16string units;
    // The position is now past every counted unit, so padding after the zero does not shift the
    // next value.
    if (!readStringUnits(units)) return false;
    // The text ends at its first zero unit: a sender may leave the terminator out or pad after it.
    text = orvel::text::utf16ToUtf8Lossy(std::u16string_view(units).substr(0, units.find(u'\0')));
    return true;
}

// The returned position lets stores be chained; the caller provides the room, as no size is known
// here.
uint8_t* storeU8(uint8_t* p, uint8_t value) {
    *p = value;
    return p + 1;
}

uint8_t* storeU16(uint8_t* p, uint16_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    return p + 2;
}

uint8_t* storeU32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (8 * i));
    return p + 4;
}

void Writer::u8(uint8_t v) { bytes_.push_back(v); }

void Writer::u16(uint16_t v) {
    bytes_.push_back(uint8_t(v));
    bytes_.push_back(uint8_t(v >> 8));
}

void Writer::u32(uint32_t v) {
    u16(uint16_t(v));
    u16(uint16_t(v >> 16));
}

void Writer::u64(uint64_t v) {
    u32(uint32_t(v));
    u32(uint32_t(v >> 32));
}

void Writer::arrayU16(std::span<const uint16_t> values) {
    u32(uint32_t(values.size()));
    for (uint16_t v : values) u16(v);
}

void Writer::arrayU32(std::span<const uint32_t> values) {
    u32(uint32_t(values.size()));
    for (uint32_t v : values) u32(v);
}

void Writer::string(std::u16string_view units) {
    if (units.empty()) {
        u8(0);
        return;
    }
    // Cutting at 254 leaves the count byte at 255 at most: 300 units are written as 254 and a zero
    // unit.
    units = units.substr(0, kMaxStringCharacters);
    u8(uint8_t(units.size() + 1));
    rawUnits(units);
    u16(0);
}

void Writer::string(std::string_view utf8) {
    string(std::u16string_view(orvel::text::utf8ToUtf16Lossy(utf8)));
}

void Writer::rawUnits(std::u16string_view units) {
    for (char16_t unit : units) u16(uint16_t(unit));
}

}  // namespace ptpwire
