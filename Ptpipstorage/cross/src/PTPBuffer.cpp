#include "Ptpipstorage/PTPBuffer.h"

#include "Ptpipstorage/FNAssert.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

PTPBuffer::~PTPBuffer()
{
    delete[] m_data;
}

int32_t PTPBuffer::Alloc(uint64_t nSize, const void* source)
{
    FN_ASSERT(nSize > 0, "nSize > 0");
    delete[] m_data;
    m_size = 0;
    m_capacity = 0;
    m_data = new (std::nothrow) uint8_t[nSize + 1];
    if (!m_data) return kPTPNoMemory;
    m_size = nSize;
    m_capacity = nSize + 1;
    if (source) std::memcpy(m_data, source, nSize);
    return 0;
}

int32_t PTPBuffer::Append(uint64_t nSize, const void* source)
{
    FN_ASSERT(nSize > 0, "nSize > 0");
    if (nSize > UINT64_MAX - m_size) return kPTPNoMemory;
    if (m_size + nSize > m_capacity) {
        // At least double the room, so that appending field by field stays linear.
        const uint64_t capacity = std::max(m_size + nSize, m_capacity > UINT64_MAX / 2 ? UINT64_MAX : m_capacity * 2);
        auto* grown = new (std::nothrow) uint8_t[capacity];
        if (!grown) return kPTPNoMemory;
        if (m_size) std::memcpy(grown, m_data, m_size);
        delete[] m_data;
        m_data = grown;
        m_capacity = capacity;
    }
    if (source) std::memcpy(m_data + m_size, source, nSize);
    m_size += nSize;
    return 0;
}

bool PTPDataReader::Fits(uint64_t size) const
{
    return m_buffer.GetData() && m_buffer.GetSize() >= uint64_t(m_position) + size;
}

template <typename T>
int32_t PTPDataReader::ReadLE(T& value)
{
    if (!Fits(sizeof(T))) return kPTPFail;
    const uint8_t* p = m_buffer.GetData() + m_position;
    T result = 0;
    for (size_t i = 0; i < sizeof(T); ++i) result |= T(T(p[i]) << (8 * i));
    value = result;
    m_position += sizeof(T);
    return 0;
}

int32_t PTPDataReader::ReadU8(uint8_t& value) { return ReadLE(value); }
int32_t PTPDataReader::ReadU16(uint16_t& value) { return ReadLE(value); }
int32_t PTPDataReader::ReadU32(uint32_t& value) { return ReadLE(value); }
int32_t PTPDataReader::ReadU64(uint64_t& value) { return ReadLE(value); }

template <typename T>
int32_t PTPDataReader::ReadArray(std::vector<T>& values)
{
    uint32_t count = 0;
    if (int32_t status = ReadU32(count)) return status;
    // No room is reserved from the count: it comes from the camera.
    for (uint32_t i = 0; i < count; ++i) {
        T value;
        if (int32_t status = ReadLE(value)) return status;
        values.push_back(value);
    }
    return 0;
}

int32_t PTPDataReader::ReadArrayU8(std::vector<uint8_t>& values) { return ReadArray(values); }
int32_t PTPDataReader::ReadArrayU16(std::vector<uint16_t>& values) { return ReadArray(values); }
int32_t PTPDataReader::ReadArrayU32(std::vector<uint32_t>& values) { return ReadArray(values); }

int32_t PTPDataReader::ReadString(FNWideString& value)
{
    uint8_t count = 0;
    if (int32_t status = ReadU8(count)) return status;
    if (count == 0) return 0;
    wchar_t* chars = value.OpenBuffer(count);
    uint16_t unit = 0;
    for (int i = 0; i < count; ++i) {
        if (ReadU16(unit) != 0) {
            chars[i] = 0;
            value.CloseBuffer(-1);
            return kPTPFail;
        }
        chars[i] = wchar_t(unit);
    }
    chars[count] = 0;
    value.CloseBuffer(-1);
    return unit == 0 ? 0 : kPTPFail;
}

template <typename T>
int32_t PTPDataWriter::WriteLE(T value)
{
    uint8_t bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = uint8_t(value >> (8 * i));
    return m_buffer.Append(sizeof(T), bytes);
}

int32_t PTPDataWriter::WriteU8(uint8_t value) { return WriteLE(value); }
int32_t PTPDataWriter::WriteU16(uint16_t value) { return WriteLE(value); }
int32_t PTPDataWriter::WriteU32(uint32_t value) { return WriteLE(value); }

int32_t PTPDataWriter::WriteArrayU8(const std::vector<uint8_t>& values)
{
    if (int32_t status = WriteU32(uint32_t(values.size()))) return status;
    if (values.empty()) return 0;
    return m_buffer.Append(values.size(), values.data());
}

int32_t PTPDataWriter::WriteString(const FNWideString& value)
{
    int32_t length = value.Length();
    if (length > 254) return kPTPFail;
    std::vector<uint8_t> bytes;
    bytes.push_back(uint8_t(length + 1));
    for (int32_t i = 0; i <= length; ++i) {
        uint32_t unit = i < length ? uint32_t(value.CharAt(i)) : 0;
        bytes.push_back(uint8_t(unit));
        bytes.push_back(uint8_t(unit >> 8));
    }
    return m_buffer.Append(bytes.size(), bytes.data());
}

FNWideString ByteArrayToString(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty()) return FNWideString();
    std::string text(bytes.begin(), bytes.end());
    return FNWideString(text.c_str());  // ends at the first zero byte
}

void StringToByteArray(const FNWideString& text, std::vector<uint8_t>& bytes)
{
    FNString narrow(text.Text());
    bytes.insert(bytes.end(), narrow.Text(), narrow.Text() + narrow.Length() + 1);
}
