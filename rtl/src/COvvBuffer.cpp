/*
 * Owns one heap block with its length; copies are deep, and a new block is taken only after the
 * old one is released.
 */
#include <OvbKestonRTL/COvvBuffer.h>

#include <cstring>
#include <new>

COvvBuffer::COvvBuffer() : m_block(nullptr), m_size(0) {}

COvvBuffer::COvvBuffer(const COvvBuffer& other) : COvvBuffer() {
    if (other.m_size == 0) return;
    if (Allocate(other.m_size)) std::memcpy(m_block, other.m_block, m_size);
}

COvvBuffer& COvvBuffer::operator=(const COvvBuffer& other) {
    // Without this test, self-assignment would free the block before copying from it.
    if (this == &other) return *this;
    Free();
    if (other.m_size != 0 && Allocate(other.m_size)) std::memcpy(m_block, other.m_block, m_size);
    return *this;
}

COvvBuffer::~COvvBuffer() { Free(); }

// The earlier contents are gone even when the allocation fails; the block is then null and the
// size 0.
void* COvvBuffer::Allocate(unsigned int size) {
    Free();
    // A block of 0 bytes is still a block: callers tell success by a non-null answer.
    m_block = new (std::nothrow) unsigned char[size == 0 ? 1 : size];
    if (m_block) m_size = size;
    return m_block;
}

void COvvBuffer::Free() {
    delete[] m_block;
    m_block = nullptr;
    m_size = 0;
}

void* COvvBuffer::GetBuffer() const { return m_block; }

unsigned int COvvBuffer::GetSize() const { return m_size; }
