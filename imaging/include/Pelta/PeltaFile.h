// The imaging framework's fixed-size path record.
#pragma once

#include <Pelta/PeltaExport.h>

// The imaging framework's path record: a NUL-terminated UTF-8 POSIX path in exactly
// 1024 bytes and nothing else. Its users read, write and clear the buffer directly.
class PELTA_EXPORT PeltaFile {
public:
    static constexpr unsigned int kSize = 1024;

    PeltaFile();
    operator const char*() const;
    operator char*();
    // A null text, or one that does not fit with its NUL, leaves the empty path: a cut
    // path could name another item.
    PeltaFile& operator=(const char* text);

private:
    char m_path[kSize];
};

static_assert(sizeof(PeltaFile) == PeltaFile::kSize, "PeltaFile is exactly its path buffer");
