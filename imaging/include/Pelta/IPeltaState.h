// IPeltaState: values written into and read from a caller's state blob.
#pragma once

#include <Pelta/PeltaExport.h>
#include <Pelta/PeltaTypes.h>

#include <cstdint>

// A class identifier: 16 bytes, stored as they lie in memory.
struct PeltaClassID {
    std::uint8_t bytes[16];
};

static_assert(sizeof(PeltaClassID) == 16);

// Each operation works on a cursor into the buffer, the bytes still available after it and a
// running count of bytes written or read, so that calls chain and stop at the first failure.
// A value that does not fit (or a null argument) changes nothing and answers false; otherwise
// the cursor moves by the value's size, `remaining` falls and `count` rises by it. Integers are
// big-endian; a double is its 8 bytes in the machine's order.
class PELTA_EXPORT IPeltaState {
public:
    static bool StoreBool(bool value, std::uint8_t** cursor, int* remaining, int* count);
    static bool StoreChar(char value, std::uint8_t** cursor, int* remaining, int* count);
    static bool StoreByte(unsigned char value, std::uint8_t** cursor, int* remaining, int* count);
    static bool StoreShort(short value, std::uint8_t** cursor, int* remaining, int* count);
    static bool StoreWord(unsigned short value, std::uint8_t** cursor, int* remaining, int* count);
    static bool StoreLong(int value, std::uint8_t** cursor, int* remaining, int* count);
    static bool StoreDword(unsigned int value, std::uint8_t** cursor, int* remaining, int* count);
    static bool StoreDouble(double value, std::uint8_t** cursor, int* remaining, int* count);
    static bool StoreClassID(const PeltaClassID& value, std::uint8_t** cursor, int* remaining, int* count);
    static bool StoreRect(const PeltaRect& value, std::uint8_t** cursor, int* remaining, int* count);

    // Any non-zero byte reads as true.
    static bool RetrieveBool(bool* value, std::uint8_t** cursor, int* remaining, int* count);
    static bool RetrieveChar(char* value, std::uint8_t** cursor, int* remaining, int* count);
    static bool RetrieveByte(unsigned char* value, std::uint8_t** cursor, int* remaining, int* count);
    static bool RetrieveShort(short* value, std::uint8_t** cursor, int* remaining, int* count);
    static bool RetrieveWord(unsigned short* value, std::uint8_t** cursor, int* remaining, int* count);
    static bool RetrieveLong(int* value, std::uint8_t** cursor, int* remaining, int* count);
    static bool RetrieveDword(unsigned int* value, std::uint8_t** cursor, int* remaining, int* count);
    static bool RetrieveDouble(double* value, std::uint8_t** cursor, int* remaining, int* count);
    static bool RetrieveClassID(PeltaClassID* value, std::uint8_t** cursor, int* remaining, int* count);
    static bool RetrieveRect(PeltaRect* value, std::uint8_t** cursor, int* remaining, int* count);

    // The size of a long in the blob.
    static int SizeofLong();
};
