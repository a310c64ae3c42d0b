// The state blob's values: fixed sizes, integers big-endian, doubles in the machine's order.
#include <Pelta/IPeltaState.h>

#include <cstring>
#include <initializer_list>

namespace {

// The position of one operation in a blob.
struct Cursor {
    // These point at the caller's own variables, so advancing here moves the caller's position.
    std::uint8_t** cursor;
    int* remaining;
    int* count;

    // False if any of the pointers, or the blob position itself, is null, as well as when fewer
    // than size bytes are left.
    bool Fits(int size) const { return cursor && *cursor && remaining && count && *remaining >= size; }
    void Advance(int size) const {
        *cursor += size;
        *remaining -= size;
        *count += size;
    }
};

// All or nothing: a value that does not fit writes no byte and leaves the position alone, so the
// caller can see from the three variables how far it got.
bool Put(const Cursor& at, const std::uint8_t* bytes, int size) {
    if (!at.Fits(size)) return false;
    std::memcpy(*at.cursor, bytes, static_cast<std::size_t>(size));
    at.Advance(size);
    return true;
}

// The counterpart of Put. On failure neither the output nor the position changes.
bool Take(const Cursor& at, std::uint8_t* bytes, int size) {
    if (!at.Fits(size)) return false;
    std::memcpy(bytes, *at.cursor, static_cast<std::size_t>(size));
    at.Advance(size);
    return true;
}

// Shifts the value instead of copying its memory, so the bytes come out the same on any machine:
// 0x1234 is written as 0x12, then 0x34.
template <typename Unsigned>
bool PutBigEndian(const Cursor& at, Unsigned value) {
    std::uint8_t bytes[sizeof(Unsigned)];
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * (sizeof(Unsigned) - 1 - i)));
    }
    return Put(at, bytes, sizeof(Unsigned));
}

template <typename Unsigned>
bool TakeBigEndian(const Cursor& at, Unsigned* value) {
    std::uint8_t bytes[sizeof(Unsigned)];
    // The output pointer is tested before Take, because Take would already have moved the position
    // past the value.
    if (!value || !Take(at, bytes, sizeof(Unsigned))) return false;
    Unsigned read = 0;
    // Each byte pushes the earlier ones up by 8 bits: 0x12 and then 0x34 give 0x1234.
    for (std::uint8_t byte : bytes) read = static_cast<Unsigned>((read << 8) | byte);
    *value = read;
    return true;
}

template <typename Value>
bool TakeByte(const Cursor& at, Value* value) {
    std::uint8_t byte = 0;
    if (!value || !Take(at, &byte, 1)) return false;
    *value = static_cast<Value>(byte);
    return true;
}

}  // namespace

bool IPeltaState::StoreBool(bool value, std::uint8_t** cursor, int* remaining, int* count) {
    const std::uint8_t byte = value ? 1 : 0;
    return Put({cursor, remaining, count}, &byte, 1);
}

bool IPeltaState::StoreChar(char value, std::uint8_t** cursor, int* remaining, int* count) {
    const auto byte = static_cast<std::uint8_t>(value);
    return Put({cursor, remaining, count}, &byte, 1);
}

bool IPeltaState::StoreByte(unsigned char value, std::uint8_t** cursor, int* remaining, int* count) {
    return Put({cursor, remaining, count}, &value, 1);
}

// The cast to unsigned keeps the bit pattern, so -2 is stored as 0xFF, 0xFE and RetrieveShort
// turns it back into -2.
bool IPeltaState::StoreShort(short value, std::uint8_t** cursor, int* remaining, int* count) {
    return PutBigEndian({cursor, remaining, count}, static_cast<std::uint16_t>(value));
}

bool IPeltaState::StoreWord(unsigned short value, std::uint8_t** cursor, int* remaining, int* count) {
    return PutBigEndian({cursor, remaining, count}, static_cast<std::uint16_t>(value));
}

bool IPeltaState::StoreLong(int value, std::uint8_t** cursor, int* remaining, int* count) {
    return PutBigEndian({cursor, remaining, count}, static_cast<std::uint32_t>(value));
}

bool IPeltaState::StoreDword(unsigned int value, std::uint8_t** cursor, int* remaining, int* count) {
    return PutBigEndian({cursor, remaining, count}, static_cast<std::uint32_t>(value));
}

// The bytes are copied as they lie in memory, so a double reads back correctly only on a machine
// with the same byte order, unlike the integers.
bool IPeltaState::StoreDouble(double value, std::uint8_t** cursor, int* remaining, int* count) {
    std::uint8_t bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    return Put({cursor, remaining, count}, bytes, sizeof bytes);
}

// The identifier is copied as a plain run of bytes, with no reordering.
bool IPeltaState::StoreClassID(const PeltaClassID& value, std::uint8_t** cursor, int* remaining, int* count) {
    return Put({cursor, remaining, count}, value.bytes, sizeof value.bytes);
}

bool IPeltaState::StoreRect(const PeltaRect& value, std::uint8_t** cursor, int* remaining, int* count) {
    // All four or nothing: the longs go through copies that are kept only when all fit.
    if (!cursor || !remaining || !count || *remaining < 4 * SizeofLong()) return false;
    std::uint8_t* at = *cursor;
    int left = *remaining;
    int done = *count;
    // The order left, top, right, bottom is part of the blob's layout and must match RetrieveRect.
    // With 20 bytes remaining, 16 are used, 4 are left and the count grows by 16; with 12 nothing
    // is written.
    for (int side : {value.left, value.top, value.right, value.bottom}) {
        if (!StoreLong(side, &at, &left, &done)) return false;
    }
    *cursor = at;
    *remaining = left;
    *count = done;
    return true;
}

bool IPeltaState::RetrieveBool(bool* value, std::uint8_t** cursor, int* remaining, int* count) {
    std::uint8_t byte = 0;
    // The byte goes through a local so that any nonzero value becomes true, not just the 1 that
    // StoreBool writes.
    if (!value || !TakeByte({cursor, remaining, count}, &byte)) return false;
    *value = byte != 0;
    return true;
}

bool IPeltaState::RetrieveChar(char* value, std::uint8_t** cursor, int* remaining, int* count) {
    return TakeByte({cursor, remaining, count}, value);
}

bool IPeltaState::RetrieveByte(unsigned char* value, std::uint8_t** cursor, int* remaining, int* count) {
    return TakeByte({cursor, remaining, count}, value);
}

// Reads into an unsigned word first and converts at the end, so the shifting in TakeBigEndian
// never works on a signed value.
bool IPeltaState::RetrieveShort(short* value, std::uint8_t** cursor, int* remaining, int* count) {
    std::uint16_t word = 0;
    if (!value || !TakeBigEndian({cursor, remaining, count}, &word)) return false;
    *value = static_cast<short>(word);
    return true;
}

bool IPeltaState::RetrieveWord(unsigned short* value, std::uint8_t** cursor, int* remaining, int* count) {
    return TakeBigEndian({cursor, remaining, count}, value);
}

bool IPeltaState::RetrieveLong(int* value, std::uint8_t** cursor, int* remaining, int* count) {
    std::uint32_t word = 0;
    if (!value || !TakeBigEndian({cursor, remaining, count}, &word)) return false;
    *value = static_cast<int>(word);
    return true;
}

bool IPeltaState::RetrieveDword(unsigned int* value, std::uint8_t** cursor, int* remaining, int* count) {
    return TakeBigEndian({cursor, remaining, count}, value);
}

bool IPeltaState::RetrieveDouble(double* value, std::uint8_t** cursor, int* remaining, int* count) {
    std::uint8_t bytes[sizeof(double)];
    // Take fills a local buffer and the double is set only after it succeeds, so a short blob
    // leaves the caller's value alone.
    if (!value || !Take({cursor, remaining, count}, bytes, sizeof bytes)) return false;
    std::memcpy(value, bytes, sizeof bytes);
    return true;
}

bool IPeltaState::RetrieveClassID(PeltaClassID* value, std::uint8_t** cursor, int* remaining, int* count) {
    return value && Take({cursor, remaining, count}, value->bytes, sizeof value->bytes);
}

bool IPeltaState::RetrieveRect(PeltaRect* value, std::uint8_t** cursor, int* remaining, int* count) {
    if (!value || !cursor || !remaining || !count || *remaining < 4 * SizeofLong()) return false;
    std::uint8_t* at = *cursor;
    int left = *remaining;
    int done = *count;
    // The sides collect in a local rectangle, and the caller's rectangle and position change only
    // after all four were read. A failure halfway therefore leaves no mix of old and new sides.
    PeltaRect read{};
    for (std::int32_t* side : {&read.left, &read.top, &read.right, &read.bottom}) {
        if (!RetrieveLong(side, &at, &left, &done)) return false;
    }
    *value = read;
    *cursor = at;
    *remaining = left;
    *count = done;
    return true;
}

// The size a long has in the blob, not the platform's sizeof(long), which is 8 on many systems. It
// must agree with the 32-bit type that StoreLong and RetrieveLong use, since the rectangle checks
// multiply it by four.
int IPeltaState::SizeofLong() { return 4; }
