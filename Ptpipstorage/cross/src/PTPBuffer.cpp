/*
 * Keeps the bytes of a data phase in one heap block and converts them to and from numbers, arrays
 * and strings. The reader holds a reference to the buffer and a 32-bit position of its own, so the
 * buffer must outlive it; the writer has no position and adds behind the bytes already there.
 * Numbers of each width pass through ReadLE or WriteLE, and arrays and strings are read on top of
 * the same number reads. Calls return 0 or an error status, which is handed up unchanged from the
 * step that failed.
 */
#include "PTPBuffer.h"

#include "FNAssert.h"
#include "FNStringConvert.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace storage {

PTPBuffer::~PTPBuffer() { delete[] m_data; }

int32_t PTPBuffer::Alloc(uint64_t nSize, const void* source) {
    FN_ASSERT(nSize > 0, "nSize > 0");
    // The old block goes first, so `source` must not point into it. With size and capacity already
    // at 0, a failed allocation leaves an empty buffer and not a stale length over a null pointer.
    delete[] m_data;
    m_size = 0;
    m_capacity = 0;
    // The spare byte counts in m_capacity but not in m_size: after Alloc(10) the size is 10 and
    // one more byte can be appended in place.
    m_data = new (std::nothrow) uint8_t[nSize + 1];
    if (!m_data) return kPTPNoMemory;
    m_size = nSize;
    m_capacity = nSize + 1;
    if (source) std::memcpy(m_data, source, nSize);
    return 0;
}

int32_t PTPBuffer::Append(uint64_t nSize, const void* source) {
    FN_ASSERT(nSize > 0, "nSize > 0");
    // Tested by subtraction, since m_size + nSize could wrap round and then seem to fit.
    if (nSize > UINT64_MAX - m_size) return kPTPNoMemory;
    if (m_size + nSize > m_capacity) {
        // At least double the room, so that appending field by field stays linear.
        const uint64_t capacity =
            std::max(m_size + nSize, m_capacity > UINT64_MAX / 2 ? UINT64_MAX : m_capacity * 2);
        // After Alloc(10) the capacity is 11; appending 4 bytes needs 14 and gets max(14, 22) =
        // 22. The old block is freed only once the new one exists, so a failure here leaves bytes
        // and size as they were.
        auto* grown = new (std::nothrow) uint8_t[capacity];
        if (!grown) return kPTPNoMemory;
        if (m_size) std::memcpy(grown, m_data, m_size);
        delete[] m_data;
        m_data = grown;
        m_capacity = capacity;
    }
    // Without a source the size still grows and the new bytes are left unset, for the caller to
    // fill through GetData(). Growth has freed the old block by now, so neither `source` nor a
    // pointer kept from GetData() may refer to it.
    if (source) std::memcpy(m_data + m_size, source, nSize);
    m_size += nSize;
    return 0;
}

template <typename T>
int32_t PTPDataReader::ReadLE(T& value) {
    // The buffer may grow between reads: each read looks at the bytes as they are now.
    ptpwire::Reader reader(m_buffer.GetData(), m_buffer.GetSize(), m_position);
    bool read = false;
    if constexpr (sizeof(T) == 1)
        read = reader.readU8(value);
    else if constexpr (sizeof(T) == 2)
        read = reader.readU16(value);
    else if constexpr (sizeof(T) == 4)
        read = reader.readU32(value);
    else
        read = reader.readU64(value);
    // m_position moves only after both checks, which keeps a failed read repeatable at the same
    // place and the position within its 32 bits.
    if (!read || reader.position() > UINT32_MAX) return kPTPFail;
    m_position = uint32_t(reader.position());
    return 0;
}

int32_t PTPDataReader::ReadU8(uint8_t& value) { return ReadLE(value); }
int32_t PTPDataReader::ReadU16(uint16_t& value) { return ReadLE(value); }
int32_t PTPDataReader::ReadU32(uint32_t& value) { return ReadLE(value); }
int32_t PTPDataReader::ReadU64(uint64_t& value) { return ReadLE(value); }

template <typename T>
int32_t PTPDataReader::ReadArray(std::vector<T>& values) {
    uint32_t count = 0;
    values.clear();
    // The array is already empty here, so a count that cannot be read leaves no old elements
    // behind.
    if (int32_t status = ReadU32(count)) return status;
    // No room is reserved from the count: it comes from the camera.
    for (uint32_t i = 0; i < count; ++i) {
        T value;
        // A failure part way does not go back to the count: the position stays behind the last
        // element read.
        if (int32_t status = ReadLE(value)) return status;
        values.push_back(value);
    }
    return 0;
}

int32_t PTPDataReader::ReadArrayU8(std::vector<uint8_t>& values) { return ReadArray(values); }
int32_t PTPDataReader::ReadArrayU16(std::vector<uint16_t>& values) { return ReadArray(values); }
int32_t PTPDataReader::ReadArrayU32(std::vector<uint32_t>& values) { return ReadArray(values); }

int32_t PTPDataReader::ReadString(FNWideString& value) {
    uint8_t count = 0;
    if (int32_t status = ReadU8(count)) return status;
    // The count includes the terminating zero unit, but an empty string may also come as a bare 0
    // with no units after it.
    if (count == 0) {
        value = FNWideString();
        return 0;
    }
    // Index `count` is written below as well, so the buffer must have room for count + 1
    // characters.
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
    // This extra zero ends the text even when the data brought no terminator of its own.
    chars[count] = 0;
    value.CloseBuffer(-1);
    // `unit` still holds the last unit read: count 3 with 'A', 'B', 0 succeeds, while 'A', 'B',
    // 'C' fails although `value` has been filled and the position has moved.
    return unit == 0 ? 0 : kPTPFail;
}

template <typename T>
int32_t PTPDataWriter::WriteLE(T value) {
    uint8_t bytes[sizeof(T)];
    if constexpr (sizeof(T) == 1)
        ptpwire::storeU8(bytes, value);
    else if constexpr (sizeof(T) == 2)
        ptpwire::storeU16(bytes, value);
    else
        ptpwire::storeU32(bytes, value);
    return m_buffer.Append(sizeof(T), bytes);
}

int32_t PTPDataWriter::WriteU8(uint8_t value) { return WriteLE(value); }
int32_t PTPDataWriter::WriteU16(uint16_t value) { return WriteLE(value); }
int32_t PTPDataWriter::WriteU32(uint32_t value) { return WriteLE(value); }

int32_t PTPDataWriter::WriteArrayU8(const std::vector<uint8_t>& values) {
    if (int32_t status = WriteU32(uint32_t(values.size()))) return status;
    // The zero count is a complete array, and Append requires at least one byte.
    if (values.empty()) return 0;
    return m_buffer.Append(values.size(), values.data());
}

int32_t PTPDataWriter::WriteString(const FNWideString& value) {
    // A character past U+FFFF takes its surrogate pair; the limit counts units, as the wire does.
    const std::u16string units = FNWideToUTF16Units(value.Text(), size_t(value.Length()));
    if (units.size() > ptpwire::kMaxStringCharacters) return kPTPFail;
    // The empty text is written whole (count 1, the zero unit), not as the bare count 0.
    ptpwire::Writer writer;
    // The limit of 254 units keeps the count, terminator included, within one byte. "AB" gives
    // count 3, two units and the zero unit, 7 bytes in all, added by a single Append so that a
    // failure leaves no half string.
    writer.u8(uint8_t(units.size() + 1));
    writer.rawUnits(units);
    writer.u16(0);
    return m_buffer.Append(writer.bytes().size(), writer.bytes().data());
}

FNWideString ByteArrayToString(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return FNWideString();
    // The copy supplies a terminating zero, which the bytes themselves may lack.
    std::string text(bytes.begin(), bytes.end());
    return FNWideString(text.c_str());  // ends at the first zero byte
}

// Adds to `bytes` without clearing it, and the + 1 takes the terminating zero along: "AB" adds
// three bytes, and empty text adds one.
void StringToByteArray(const FNWideString& text, std::vector<uint8_t>& bytes) {
    FNString narrow(text.Text());
    bytes.insert(bytes.end(), narrow.Text(), narrow.Text() + narrow.Length() + 1);
}

}  // namespace storage
