// One swap file of a manager: its name, descriptor, slot table and slot I/O.
#pragma once

#include <Pelta/IPeltaError.h>
#include <Pelta/PeltaFile.h>

#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelta {

class CPeltaTile;

// Writes at an offset as pwrite does; a seam so that tests can make writes fail.
using SwapWriter = ssize_t (*)(int descriptor, const void* data, std::size_t size, off_t offset);

// One swap file: slots of one block each, and which tile occupies which slot.
struct PeltaSwapFile {
    PeltaFile path;
    int descriptor = -1;
    bool madeHere = false;  // only files this manager made are deleted by it
    int count = 0;          // slots that back no resident tile: empty ones and those of absent tiles
    std::vector<CPeltaTile*> slots;

    // Opens the file, made and emptied. The first file is the one the host named; a further
    // file must not exist yet (so another program's file is never emptied or deleted).
    IPeltaError* Open(bool further, int* error = nullptr);
    void Close();
    // Closes the file and deletes it when this manager made it.
    void Remove();
    IPeltaError* WriteSlot(SwapWriter writer, int slot, int blockSize, const void* data);
    IPeltaError* ReadSlot(int slot, int blockSize, void* data) const;
    IPeltaError* Truncate(int slots, int blockSize);
};

// The path of further swap file `number`: the number goes before the last "." of the file
// name, or at its end when the name has none; false when the path would not fit.
bool NameFurtherSwapFile(const char* firstPath, unsigned int number, PeltaFile* path);

// Whether slot `slot` of a file lies wholly below the file's limit of `limitBytes`.
inline bool SlotFits(std::int64_t slot, int blockSize, std::int64_t limitBytes) {
    return (slot + 1) * blockSize < limitBytes;
}

// Creates (or, as the factory does, empties) a swap path and closes it again; 0 or errno.
int MakeEmptySwapFile(const char* path);

}  // namespace pelta
