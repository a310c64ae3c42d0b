// Temporary files and the numbers of their names.
#pragma once

#include <atomic>

class COvvFilePath;
class PeltaFile;

namespace ovv {

// The numbers of temporary names: every candidate tried by any caller takes the next one.
class TempNameCounter {
public:
    explicit TempNameCounter(unsigned int first = 0) : m_next(first) {}
    unsigned int Next() { return m_next.fetch_add(1); }

private:
    std::atomic<unsigned int> m_next;
};

// The members OvvCreateTempFile, numbering their names from `names`.
unsigned int CreateTempFile(TempNameCounter& names, const COvvFilePath* folder, COvvFilePath* file);
unsigned int CreateTempFile(TempNameCounter& names, const PeltaFile* folder, PeltaFile* file);

}  // namespace ovv
