/*
 * Encodes and decodes the pieces that messages are made of: integers with the low byte first and
 * zero-terminated texts of two-byte units. Reading a text is bounded by an end pointer or a unit
 * count, while the Append functions grow a vector, which BuildMessage puts behind a header.
 */
#include "Nimbrel/NimbrelWire.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "orvel/write_all.h"

namespace nimbrel {

uint16_t ReadU16LE(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t ReadU32LE(const uint8_t* p) {
    // The bytes are widened before shifting, because p[3] << 24 on a promoted int could overflow.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void WriteU16LE(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

void WriteU32LE(uint8_t* p, uint32_t value) {
    WriteU16LE(p, value);
    p[2] = 0;
    p[3] = 0;
}

// dest needs room for 2 * (n + 1) bytes. The result counts the terminator, so "ab" gives 6.
size_t PutUTF16LE(uint8_t* dest, const wchar_t* text, size_t n) {
    size_t i = 0;
    for (; i < n && text[i] != 0; ++i) WriteU16LE(dest + 2 * i, static_cast<uint32_t>(text[i]));
    WriteU16LE(dest + 2 * i, 0);
    return 2 * (i + 1);
}

// dest needs n + 1 elements: without a zero unit in src the terminator lands at dest[n].
void GetUTF16LE(wchar_t* dest, const uint8_t* src, size_t n) {
    size_t i = 0;
    for (; i < n; ++i) {
        uint16_t unit = ReadU16LE(src + 2 * i);
        if (unit == 0) break;
        dest[i] = static_cast<wchar_t>(unit);
    }
    dest[i] = 0;
}

uint32_t MaxU32(uint32_t a, uint32_t b) { return std::max(a, b); }

// pos moves only on success, to just behind the terminator. A text still open at end, or a lone
// last byte, gives false.
bool TakeUTF16Text(const uint8_t* end, const uint8_t*& pos, std::wstring& text) {
    text.clear();
    for (const uint8_t* p = pos; end - p >= 2; p += 2) {
        uint16_t unit = ReadU16LE(p);
        if (unit == 0) {
            pos = p + 2;
            return true;
        }
        text.push_back(static_cast<wchar_t>(unit));
    }
    return false;
}

void AppendUTF16Text(std::vector<uint8_t>& out, const std::wstring& text) {
    for (wchar_t c : text) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(c) >> 8));
    }
    out.push_back(0);
    out.push_back(0);
}

void AppendU32LE(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t bytes[4];
    WriteU32LE(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

void StoreField(wchar_t (&field)[64], const std::wstring& text) {
    size_t n = std::min<size_t>(text.size(), 63);
    std::copy_n(text.data(), n, field);
    field[n] = 0;
}

// The length in the header counts the header too, so a message without a body says 8.
std::vector<uint8_t> BuildMessage(uint32_t code, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> message;
    message.reserve(kNimbrelHeaderSize + body.size());
    AppendU32LE(message, code);
    AppendU32LE(message, static_cast<uint32_t>(kNimbrelHeaderSize + body.size()));
    message.insert(message.end(), body.begin(), body.end());
    return message;
}

bool SendAllBytes(int fd, const uint8_t* data, size_t size, int flags) {
    return orvel::sendAll(fd, data, size, flags);
}

}  // namespace nimbrel
