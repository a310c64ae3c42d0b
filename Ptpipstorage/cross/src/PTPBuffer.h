// The bytes of one PTP data phase, and the little-endian reader and writer of
// PTP datasets over them.
#pragma once

#include "Ptpipstorage/FNString.h"
#include "Ptpsock/PtpWire.h"

#include <cstdint>
#include <vector>

namespace storage {

constexpr int32_t kPTPFail = int32_t(0x80004005);
constexpr int32_t kPTPNoMemory = int32_t(0x80070008);

class PTPBuffer {
public:
    PTPBuffer() = default;
    ~PTPBuffer();
    PTPBuffer(const PTPBuffer&) = delete;
    PTPBuffer& operator=(const PTPBuffer&) = delete;

    // Replaces the bytes by nSize (> 0) bytes, copied from `source` when given.
    int32_t Alloc(uint64_t nSize, const void* source);
    // Adds nSize (> 0) bytes behind the present ones.
    int32_t Append(uint64_t nSize, const void* source);
    uint8_t* GetData() const { return m_data; }
    uint64_t GetSize() const { return m_size; }

private:
    uint64_t m_size = 0;
    uint64_t m_capacity = 0;  // room behind m_data; Append doubles it when it runs out
    uint8_t* m_data = nullptr;
};

class PTPDataReader {
public:
    explicit PTPDataReader(const PTPBuffer& buffer) : m_buffer(buffer) {}

    bool AtEnd() const { return m_position >= m_buffer.GetSize(); }
    uint32_t Position() const { return m_position; }

    // Each read returns 0 and advances, or kPTPFail and stays put when the
    // element does not fit in what remains.
    int32_t ReadU8(uint8_t& value);
    int32_t ReadU16(uint16_t& value);
    int32_t ReadU32(uint32_t& value);
    int32_t ReadU64(uint64_t& value);
    // Replace the caller's array; after a failure it holds what was read before it.
    int32_t ReadArrayU8(std::vector<uint8_t>& values);
    int32_t ReadArrayU16(std::vector<uint16_t>& values);
    int32_t ReadArrayU32(std::vector<uint32_t>& values);
    // A PTP string; kPTPFail when short or when its last unit is not zero.
    int32_t ReadString(FNWideString& value);

private:
    template <typename T>
    int32_t ReadLE(T& value);
    template <typename T>
    int32_t ReadArray(std::vector<T>& values);

    const PTPBuffer& m_buffer;
    uint32_t m_position = 0;
};

class PTPDataWriter {
public:
    explicit PTPDataWriter(PTPBuffer& buffer) : m_buffer(buffer) {}

    int32_t WriteU8(uint8_t value);
    int32_t WriteU16(uint16_t value);
    int32_t WriteU32(uint32_t value);
    int32_t WriteArrayU8(const std::vector<uint8_t>& values);
    // At most 254 UTF-16 units; kPTPFail for a longer text.
    int32_t WriteString(const FNWideString& value);

private:
    template <typename T>
    int32_t WriteLE(T value);

    PTPBuffer& m_buffer;
};

FNWideString ByteArrayToString(const std::vector<uint8_t>& bytes);
void StringToByteArray(const FNWideString& text, std::vector<uint8_t>& bytes);

}  // namespace storage
