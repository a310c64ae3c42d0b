// The idle task: one bounded step of tidying per call.
#include "PeltaChains.h"
#include "PeltaManager.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace pelta {
namespace {

// Each call takes the first kind of tidying that applies, under the manager's mutex: load an
// absent tile into a spare block, drop swap slots of tiles in memory, close one hole in a swap
// file, cut one file's empty end, or free the spare blocks. In a file's slot table null marks a
// hole, and its count covers the holes and the slots of absent tiles, so a step that changes slots
// must keep the two in agreement.
constexpr long long kBeyondFileCount = 0x1000000;
// Twice the other weight, so a stale copy outranks one merely beyond the count while the rest of
// the key varies by less than 0x1000000.
constexpr long long kStaleCopy = 0x2000000;

}  // namespace

IPeltaError* CPeltaManager::IdleTask(bool* more) {
    if (CallbacksInstalled()) {
        if (more) *more = false;  // a host that manages memory gets no idle work
        return nullptr;
    }
    orvel::RecursiveMutexLock lock(m_mutex);
    if (more) *more = true;
    // Too soon after the last activity nothing is done, yet more stays true so that the caller
    // comes back.
    if (GetPeltaTicks() - m_lastActivity < m_idleInterval) return nullptr;
    IPeltaError* result = nullptr;
    const int tiles = static_cast<int>(m_pinned.size() + m_resident.size() + m_absent.size());
    if (!m_spareBlocks.empty() && m_residentCount < std::min(UsableBlocks(), tiles) && !m_absent.empty()) {
        PreloadTile(&result);
        return result;
    }
    if (m_residentCount > 0 && ResidentSwapSlots() > 0) {
        DropSwapCopies(&result);
        return result;
    }
    // Both return true after a failure too, which ends the call with more still true.
    if (CompactOneFile(&result) || TrimOneFile(&result)) return result;
    ReleaseSpareBlocks(&result);
    if (more) *more = false;
    return result;
}

void CPeltaManager::PreloadTile(IPeltaError** result) {
    CPeltaTile& tile = *m_absent.front();
    // The block leaves the spare list only once its bytes are ready, so after a failed read it is
    // still spare.
    void* block = m_spareBlocks.back();
    void* bytes = LockBlock(block);
    if (tile.swapSlot < 0) {
        std::memset(bytes, 0, static_cast<std::size_t>(m_blockSize));
        tile.MarkWholeDirty();  // as a lock of a tile without data does
    } else if (!ReadFromSwap(tile, bytes, result)) {
        UnlockBlock(block);
        return;
    } else {
        // The slot stays as a copy but now belongs to a resident tile, which count leaves out.
        --m_swapFiles[static_cast<std::size_t>(tile.swapFile)].count;
    }
    UnlockBlock(block);
    m_spareBlocks.pop_back();
    tile.block = block;
    ++m_residentCount;
    MoveTo(tile, TileSection::kResident, true);  // the least recently used of the resident tiles
    Notify(result, kPeltaTileDataPlaced, &tile, reinterpret_cast<std::uintptr_t>(block), tile.swapSlot);
    if (tile.swapSlot >= 0)
        Notify(result, kPeltaSwapRead, &tile, static_cast<std::uintptr_t>(tile.swapFile), tile.swapSlot);
}

int CPeltaManager::ResidentSwapSlots() const {
    int total = 0;
    for (const PeltaSwapFile& file : m_swapFiles) total += static_cast<int>(file.slots.size()) - file.count;
    return total;
}

void CPeltaManager::DropSwapCopies(IPeltaError** result) {
    // Bounds the work of one call: 200 resident slots give 200 / 64 + 1 = 4 copies to drop.
    const std::size_t wanted = static_cast<std::size_t>(ResidentSwapSlots() / 64 + 1);
    const long long slotsPerFile = m_swapFileLimit / m_blockSize;
    std::vector<CPeltaTile*> kept;  // never beyond its first room, so inserting cannot fail
    try {
        kept.reserve(wanted + 1);
    } catch (const std::bad_alloc&) {
        AppendCode(result, kManagerModule, kPeltaCodeNoMemory);
        return;
    }
    long long position = 0;
    for (const auto* section : {&m_pinned, &m_resident}) {
        for (CPeltaTile* tile : *section) {
            const long long at = position++;
            if (tile->swapSlot < 0) continue;
            const PeltaSwapFile& file = m_swapFiles[static_cast<std::size_t>(tile->swapFile)];
            // Later files, higher slots and earlier list positions rank first: with 100 slots per
            // file, file 1, slot 7 at position 3 gives 100 + 7 - 6 = 101.
            tile->compactionKey = slotsPerFile * tile->swapFile + tile->swapSlot - 2 * at;
            if (tile->swapSlot > file.count) tile->compactionKey += kBeyondFileCount;
            if (tile->stale) tile->compactionKey += kStaleCopy;
            // After every tile with a higher or equal key.
            const auto place = std::find_if(kept.begin(), kept.end(), [tile](const CPeltaTile* other) {
                return other->compactionKey < tile->compactionKey;
            });
            // The list runs from highest key to lowest; once it is full, a tile that would go last
            // is passed over and any other pushes the last one out.
            if (kept.size() < wanted || place != kept.end()) {
                kept.insert(place, tile);
                if (kept.size() > wanted) kept.pop_back();
            }
        }
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        CPeltaTile& tile = **it;
        PeltaSwapFile& file = m_swapFiles[static_cast<std::size_t>(tile.swapFile)];
        const int slot = tile.swapSlot;
        // Cutting the final slot leaves count alone, as a resident tile's slot was not in it; an
        // inner slot becomes a hole and is counted.
        const bool last = static_cast<std::size_t>(slot) + 1 == file.slots.size();
        if (last) {
            file.slots.pop_back();
            if (IPeltaError* cut = file.Truncate(slot, m_blockSize)) AppendTrace(result, kManagerModule, cut);
        } else {
            file.slots[static_cast<std::size_t>(slot)] = nullptr;
            ++file.count;
        }
        tile.swapSlot = -1;
        Notify(result, last ? kPeltaSwapFileShortened : kPeltaSwapSlotReleased, &tile,
               static_cast<std::uintptr_t>(tile.swapFile), slot);
    }
}

bool CPeltaManager::CompactOneFile(IPeltaError** result) {
    for (std::size_t number = 0; number < m_swapFiles.size(); ++number) {
        PeltaSwapFile& file = m_swapFiles[number];
        const auto hole = std::find(file.slots.begin(), file.slots.end(), nullptr);
        if (hole == file.slots.end()) continue;
        auto last = file.slots.end();
        while (last != hole && !*(last - 1)) --last;
        // Nothing but empty slots follows the hole, which is left to TrimOneFile.
        if (last == hole) continue;
        const std::size_t to = static_cast<std::size_t>(hole - file.slots.begin());
        const std::size_t from = static_cast<std::size_t>(last - file.slots.begin()) - 1;
        CPeltaTile& moved = *file.slots[from];
        // The bytes are copied before the table changes, so after a failure the tile still points
        // at its old, intact slot.
        IPeltaError* failed = file.ReadSlot(static_cast<int>(from), m_blockSize, m_scratch);
        if (!failed) failed = file.WriteSlot(m_swapWriter, static_cast<int>(to), m_blockSize, m_scratch);
        if (failed) {
            AppendTrace(result, kManagerModule, failed);
            return true;
        }
        moved.swapSlot = static_cast<int>(to);
        file.slots[to] = &moved;
        // For slots A, null, B, null the tile B moves from 2 to 1 and count falls by 4 - 2 = 2:
        // one for the filled hole, one for the empty end. The sum is the same whether B is
        // resident or absent.
        file.count -= static_cast<int>(file.slots.size() - from);
        file.slots.resize(from);
        if (IPeltaError* cut = file.Truncate(static_cast<int>(from), m_blockSize))
            AppendTrace(result, kManagerModule, cut);
        Notify(result, kPeltaSwapSlotMoved, &moved, number, static_cast<int>(to));
        Notify(result, kPeltaSwapFileShortened, nullptr, number, static_cast<int>(from));
        return true;
    }
    return false;
}

bool CPeltaManager::TrimOneFile(IPeltaError** result) {
    for (std::size_t number = 0; number < m_swapFiles.size(); ++number) {
        PeltaSwapFile& file = m_swapFiles[number];
        if (file.slots.empty() || file.slots.back()) continue;
        std::size_t keep = file.slots.size();
        while (keep > 0 && !file.slots[keep - 1]) --keep;
        // The slots cut here are all holes, so each of them was in count.
        file.count -= static_cast<int>(file.slots.size() - keep);
        file.slots.resize(keep);
        if (IPeltaError* cut = file.Truncate(static_cast<int>(keep), m_blockSize))
            AppendTrace(result, kManagerModule, cut);
        Notify(result, kPeltaSwapFileShortened, nullptr, number, static_cast<int>(keep));
        return true;
    }
    return false;
}

void CPeltaManager::ReleaseSpareBlocks(IPeltaError** result) {
    while (!m_spareBlocks.empty()) {
        void* block = m_spareBlocks.back();
        m_spareBlocks.pop_back();
        FreeBlock(block);
        // The block is already freed: its address serves only as a number here.
        Notify(result, kPeltaBlockReleased, nullptr, reinterpret_cast<std::uintptr_t>(block), 0);
    }
}

}  // namespace pelta
