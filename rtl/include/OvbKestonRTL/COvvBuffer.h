// The runtime library's owned byte block.
#pragma once

#include <OvbKestonRTL/OvvExport.h>

// An owned block of bytes and its size. Copies hold blocks of their own.
class OVV_EXPORT COvvBuffer {
public:
    COvvBuffer();
    COvvBuffer(const COvvBuffer& other);
    COvvBuffer& operator=(const COvvBuffer& other);
    ~COvvBuffer();

    // Replaces the block by a new one of `size` bytes (contents undefined) and returns it;
    // null, and an empty buffer, when no block can be had.
    void* Allocate(unsigned int size);
    void Free();
    void* GetBuffer() const;
    unsigned int GetSize() const;

private:
    unsigned char* m_block;
    unsigned int m_size;
};
