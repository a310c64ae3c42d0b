// Writing tiles to swap files and reading them back.
#include "PeltaChains.h"
#include "PeltaManager.h"

#include <algorithm>
#include <cerrno>
#include <new>

namespace pelta {
namespace {

// Names taken by other files are skipped, up to this many in a row.
constexpr int kSwapNameTries = 100;

}  // namespace

// Adds one file to m_swapFiles under a name derived from the first file's path, so the list must
// not be empty. m_nextSwapName advances on each attempt, failed ones included, so a later call
// goes on with fresh numbers.
IPeltaError* CPeltaManager::MakeSwapFile() {
    IPeltaError* result = nullptr;
    PeltaSwapFile file;
    for (int tries = 0; tries < kSwapNameTries; ++tries) {
        if (!NameFurtherSwapFile(m_swapFiles.front().path, m_nextSwapName++, &file.path)) {
            AppendSystemError(&result, kManagerModule, ENAMETOOLONG);
            return AppendCode(&result, kManagerModule, kPeltaCodeSwapFailed);
        }
        int error = 0;
        IPeltaError* opened = file.Open(true, &error);
        // Only a taken name is worth another number. On the hundredth try the EEXIST chain is kept
        // and returned below.
        if (error == EEXIST && tries + 1 < kSwapNameTries) {
            Drop(opened);
            continue;
        }
        if (opened) return Traced(kManagerModule, opened);
        try {
            // The list gets a copy holding the same descriptor. PeltaSwapFile has no destructor
            // that closes it, so the copy stays usable when the local object goes.
            m_swapFiles.push_back(file);
        } catch (const std::bad_alloc&) {
            // Without an entry in the list nothing would refer to the new file, so it is closed
            // and deleted here.
            file.Remove();
            return Failure(kManagerModule, kPeltaCodeNoMemory);
        }
        return nullptr;
    }
    return result;
}

bool CPeltaManager::FindFreeSlot(int* fileNumber, int* slot, IPeltaError** result) {
    // A file must hold at least one slot below its limit, or no tile could ever be written.
    if (!SlotFits(0, m_blockSize, m_swapFileLimit)) {
        AppendCode(result, kManagerModule, kPeltaCodeSwapFailed);
        return false;
    }
    // Takes the first null entry of the first file that has room; a table without one yields its
    // length, the slot just past its end. When no file has room, `number` reaches the list's size
    // and a file is added. The check above ensures that slot 0 of a new file fits, so the search
    // ends.
    for (std::size_t number = 0;; ++number) {
        if (number == m_swapFiles.size()) {
            if (IPeltaError* made = MakeSwapFile()) {
                AppendTrace(result, kManagerModule, made);
                return false;
            }
        }
        PeltaSwapFile& file = m_swapFiles[number];
        if (IPeltaError* opened = file.Open(number > 0)) {
            AppendTrace(result, kManagerModule, opened);
            return false;
        }
        std::size_t free = 0;
        while (free < file.slots.size() && file.slots[free]) ++free;
        if (SlotFits(static_cast<std::int64_t>(free), m_blockSize, m_swapFileLimit)) {
            *fileNumber = static_cast<int>(number);
            *slot = static_cast<int>(free);
            return true;
        }
    }
}

// The tile's fields and the slot table change only after the block has been written, so a failed
// write leaves them as they were.
bool CPeltaManager::WriteToSwap(CPeltaTile& tile, IPeltaError** result) {
    const bool hadSlot = tile.swapSlot >= 0;
    int number = tile.swapFile;
    int slot = tile.swapSlot;
    if (!hadSlot && !FindFreeSlot(&number, &slot, result)) return false;
    // Looked up only after FindFreeSlot, which may add to m_swapFiles.
    PeltaSwapFile& file = m_swapFiles[static_cast<std::size_t>(number)];
    const std::size_t formerLength = file.slots.size();
    // Room is made before the write so that the push_back below cannot run out of memory once the
    // data is in the file. With a capacity of 4, slot 4 reserves max(5, 8) = 8 entries.
    try {
        // Grown geometrically: one slot at a time made every write at the end copy the table.
        if (static_cast<std::size_t>(slot) >= file.slots.capacity())
            file.slots.reserve(
                std::max<std::size_t>(static_cast<std::size_t>(slot) + 1, 2 * file.slots.capacity()));
    } catch (const std::bad_alloc&) {
        AppendCode(result, kManagerModule, kPeltaCodeNoMemory);
        return false;
    }
    const void* bytes = LockBlock(tile.block);
    IPeltaError* written = file.WriteSlot(m_swapWriter, slot, m_blockSize, bytes);
    // Unlocked before the result is looked at, so that the failure path releases the block too.
    UnlockBlock(tile.block);
    if (written) {
        AppendTrace(result, kManagerModule, written);
        return false;
    }
    tile.swapFile = number;
    tile.swapSlot = slot;
    if (static_cast<std::size_t>(slot) == formerLength) {
        file.slots.push_back(&tile);
    } else {
        CPeltaTile*& entry = file.slots[static_cast<std::size_t>(slot)];
        // `count` includes empty slots, so filling one lowers it. A tile rewriting its own slot
        // finds itself here and leaves the count alone.
        if (!entry) --file.count;
        entry = &tile;
    }
    // Compared with the former length because push_back has lengthened the table by now. With 4
    // entries before, slot 4 is at the end, while slot 1 is a hole if newly taken and a rewrite if
    // the tile had it.
    const int message = static_cast<std::size_t>(slot) >= formerLength ? kPeltaSwapWrittenAtEnd
                        : !hadSlot                                     ? kPeltaSwapWrittenIntoHole
                                                                       : kPeltaSwapRewritten;
    Notify(result, message, &tile, static_cast<std::uintptr_t>(number), slot);
    return true;
}

// The tile must have a swap slot, and `address` must have room for m_blockSize bytes; a read that
// fails midway may already have changed part of them.
bool CPeltaManager::ReadFromSwap(const CPeltaTile& tile, void* address, IPeltaError** result) {
    const PeltaSwapFile& file = m_swapFiles[static_cast<std::size_t>(tile.swapFile)];
    if (IPeltaError* read = file.ReadSlot(tile.swapSlot, m_blockSize, address)) {
        AppendTrace(result, kManagerModule, read);
        return false;
    }
    return true;
}

}  // namespace pelta
