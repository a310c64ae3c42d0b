/*
 * Holds a path in a fixed buffer inside the object.
 */
#include <Pelta/PeltaFile.h>

#include <cstring>

PeltaFile::PeltaFile() { m_path[0] = '\0'; }

PeltaFile::operator const char*() const { return m_path; }

PeltaFile::operator char*() { return m_path; }

PeltaFile& PeltaFile::operator=(const char* text) {
    // Null is treated as too long; a text that does not fit empties the path rather than being
    // cut.
    const size_t length = text ? std::strlen(text) : kSize;
    if (length >= kSize) {
        m_path[0] = '\0';
        return *this;
    }
    std::memcpy(m_path, text, length + 1);
    return *this;
}
