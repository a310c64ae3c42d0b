// The manager's blocks and tiles: getting blocks within the budget, choosing and evicting
// victims, and the tiles' data access.
#include "PeltaChains.h"
#include "PeltaManager.h"
#include "PeltaTileOwner.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace pelta {

// ---- blocks ----

void* CPeltaManager::AllocateBlock() {
    // Without callbacks a block comes from the heap. With them the pointer starts null, so an
    // allocate callback that leaves it alone reads as a failure in GetBlock.
    if (!CallbacksInstalled()) return std::malloc(static_cast<std::size_t>(m_blockSize));
    void* block = nullptr;
    m_callbacks.allocate(&block, static_cast<unsigned int>(m_blockSize));
    return block;
}

void CPeltaManager::FreeBlock(void* block) {
    if (CallbacksInstalled()) {
        m_callbacks.free(block);
    } else {
        std::free(block);
    }
}

// Without callbacks the block pointer is itself the address of the bytes. With them the bytes are
// reached only through the pointer returned here, and each lock is paired with an UnlockBlock.
void* CPeltaManager::LockBlock(void* block) {
    return CallbacksInstalled() ? m_callbacks.lock(block, true) : block;
}

void CPeltaManager::UnlockBlock(void* block) {
    if (CallbacksInstalled()) m_callbacks.unlock(block);
}

bool CPeltaManager::IsBlockPurged(void* block) const {
    orvel::RecursiveMutexLock lock(m_mutex);
    return m_callbacksInstalled && block && m_callbacks.isPurged(block);
}

// Takes over the block in either case: heap blocks are kept for GetBlock to reuse, callback blocks
// are freed at once. If the spare list cannot grow, the block is freed rather than leaked.
void CPeltaManager::GiveBackBlock(void* block) {
    if (CallbacksInstalled()) {
        FreeBlock(block);
        return;
    }
    try {
        m_spareBlocks.push_back(block);
    } catch (const std::bad_alloc&) {
        FreeBlock(block);
    }
}

// Tries the sources in order: spare blocks, a new allocation within the limit, the block of an
// evicted tile and, with mayGrow, an allocation past the limit. On success the caller owns the
// block, which is unlocked and may still hold old bytes. It does not lock the lists itself;
// LockTileData calls it with m_mutex held.
bool CPeltaManager::GetBlock(bool mayGrow, void** block, IPeltaError** result, bool readingBack) {
    void* got = nullptr;
    while (!got && !m_spareBlocks.empty()) {
        void* spare = m_spareBlocks.back();
        m_spareBlocks.pop_back();
        if (IsBlockPurged(spare)) {
            Notify(nullptr, kPeltaBlockReleased, nullptr, reinterpret_cast<std::uintptr_t>(spare), 0);
            FreeBlock(spare);
            continue;
        }
        got = spare;
    }
    if (!got && mayGrow) {
        // With a limit of 10, a reserve of 2 and 8 pinned tiles, the minimum working set goes up
        // by one, the limit is raised only if it is now below that, and the reserve falls to 1.
        if (!CallbacksInstalled() && m_pinnedCount == m_limit - m_reserve) {
            // Every usable block is pinned: the working set grows instead of failing.
            ++m_minimumWorkingSet;
            if (m_limit < m_minimumWorkingSet) m_limit = m_minimumWorkingSet;
            if (m_reserve > 0) --m_reserve;
            got = AllocateBlock();
        }
        if (!got && (CallbacksInstalled() || m_residentCount < UsableBlocks())) got = AllocateBlock();
        if (got) Notify(result, kPeltaBlockAllocated, nullptr, reinterpret_cast<std::uintptr_t>(got), 0);
    }
    if (!got) {
        if (CPeltaTile* victim = ChooseVictim()) {
            // A plain eviction that fails ends the request with its error. A read-back that may
            // grow goes on, so its eviction error is collected apart and only appended to the
            // trace.
            if (!(readingBack && mayGrow)) {
                if (!Evict(*victim, &got, result)) return false;
            } else {
                IPeltaError* evicted = nullptr;
                if (!Evict(*victim, &got, &evicted)) {
                    // The swap is full: a tile whose copy is current gives its block, else the
                    // block comes from beyond the limit below.
                    Drop(evicted);
                    evicted = nullptr;
                    if (CPeltaTile* clean = ChooseVictim(true)) Evict(*clean, &got, &evicted);
                }
                AppendTrace(result, kManagerModule, evicted);
            }
        }
    }
    // Reached when no tile gave up a block, for instance because each resident tile is still
    // referenced.
    if (!got && mayGrow) {
        got = AllocateBlock();
        if (got) Notify(result, kPeltaBlockAllocated, nullptr, reinterpret_cast<std::uintptr_t>(got), 0);
    }
    if (!got) {
        AppendCode(result, kManagerModule, kPeltaCodeNoMemory);
        return false;
    }
    *block = got;
    return true;
}

// Walks the resident section from the back. A tile in cache mode 2 wins as soon as it is met,
// otherwise the eligible tile nearest the back is taken; null means none qualifies. Pinned tiles
// sit in another section and are not considered.
CPeltaTile* CPeltaManager::ChooseVictim(bool clean) {
    CPeltaTile* fallback = nullptr;
    for (auto it = m_resident.rbegin(); it != m_resident.rend(); ++it) {
        CPeltaTile* tile = *it;
        // Evict deletes tiles in modes 1 and 2, so one that somebody still references must not be
        // chosen.
        if (tile->references.load() != 0) continue;
        // A mode 0 tile without a current swap copy would force Evict to write to the swap, which
        // is what a clean victim has to avoid.
        if (clean && tile->GetCacheMode() == 0 && (tile->swapSlot < 0 || tile->stale)) continue;
        if (tile->GetCacheMode() == 2) return tile;
        if (!fallback) fallback = tile;
    }
    return fallback;
}

// Moves the victim's block to the caller. A mode 0 tile is written to the swap if its copy is
// missing or stale, then becomes absent. Tiles in modes 1 and 2 are deleted, so callers must not
// touch the victim after success.
bool CPeltaManager::Evict(CPeltaTile& victim, void** block, IPeltaError** result) {
    const int mode = victim.GetCacheMode();
    if (mode == 0 && (victim.swapSlot < 0 || victim.stale)) {
        if (!WriteToSwap(victim, result)) return false;  // the victim keeps its block
    }
    // The count goes up when a tile with a slot in that file gives up its block, and down when
    // LockTileData reads the slot back. The two steps must stay paired.
    if (victim.swapSlot >= 0) ++m_swapFiles[static_cast<std::size_t>(victim.swapFile)].count;
    *block = victim.block;
    victim.stale = false;
    victim.block = nullptr;
    --m_residentCount;
    Notify(result, kPeltaBlockTakenFromTile, &victim, reinterpret_cast<std::uintptr_t>(*block),
           victim.swapSlot);
    if (mode == 1 || mode == 2) {
        victim.Owner().ForgetTile(victim);
        victim.DeleteForgotten();
    } else {
        MoveTo(victim, TileSection::kAbsent);
    }
    return true;
}

// Returns true when the block was purged and has been released. The tile then has no block, and
// LockTileData treats it like one whose data is not in memory.
bool CPeltaManager::DropPurgedBlock(CPeltaTile& tile) {
    if (!IsBlockPurged(tile.block)) return false;
    Notify(nullptr, kPeltaBlockTakenFromTile, &tile, reinterpret_cast<std::uintptr_t>(tile.block),
           tile.swapSlot);
    Notify(nullptr, kPeltaBlockReleased, nullptr, reinterpret_cast<std::uintptr_t>(tile.block), 0);
    FreeBlock(tile.block);
    tile.block = nullptr;
    --m_residentCount;
    if (tile.swapSlot >= 0) ++m_swapFiles[static_cast<std::size_t>(tile.swapFile)].count;
    // A pinned tile stays among the pinned until its last unlock; its next lock gets a block again.
    if (tile.pins.load() == 0) MoveTo(tile, TileSection::kAbsent);
    return true;
}

// ---- sections ----

std::list<CPeltaTile*>& CPeltaManager::Section(TileSection section) {
    switch (section) {
        case TileSection::kPinned:
            return m_pinned;
        case TileSection::kResident:
            return m_resident;
        case TileSection::kAbsent:
            break;
    }
    return m_absent;
}

// Moves the tile to the start (or the end) of a section; list nodes are spliced, so nothing is
// allocated and the tile's position stays valid.
void CPeltaManager::MoveTo(CPeltaTile& tile, TileSection section, bool atEnd) {
    std::list<CPeltaTile*>& to = Section(section);
    const auto where = atEnd ? to.end() : to.begin();
    // The section field must change together with the splice, because the next move or erase uses
    // it to find the list that owns the node.
    to.splice(where, Section(tile.section), tile.position);
    tile.section = section;
}

void CPeltaManager::LeaveSections(CPeltaTile& tile) {
    Section(tile.section).erase(tile.position);
    tile.listed = false;
}

// ---- tiles ----

IPeltaError* CPeltaManager::CreateTile(CPeltaTileOwner& owner, const PeltaTileKey& key, CPeltaTile** tile) {
    orvel::RecursiveMutexLock lock(m_mutex);
    auto* made = new (std::nothrow) CPeltaTile(owner, key);
    if (!made) return Failure(kManagerModule, kPeltaCodeNoMemory);
    try {
        m_absent.push_back(made);
    } catch (const std::bad_alloc&) {
        made->DeleteForgotten();
        return Failure(kManagerModule, kPeltaCodeNoMemory);
    }
    // Set only once the node is in m_absent: TileDestroyed skips a tile that is not listed, so it
    // never erases a node that does not exist.
    made->listed = true;
    made->section = TileSection::kAbsent;
    made->position = std::prev(m_absent.end());
    *tile = made;
    return nullptr;
}

IPeltaError* CPeltaManager::TileCreated(CPeltaTile& tile) {
    orvel::RecursiveMutexLock lock(m_mutex);
    IPeltaError* result = nullptr;
    Notify(&result, kPeltaTileCreated, &tile, 0, 0);
    return result;
}

void CPeltaManager::TileDestroyed(CPeltaTile& tile) {
    orvel::RecursiveMutexLock lock(m_mutex);
    if (!tile.listed) return;
    if (tile.swapSlot >= 0) {
        PeltaSwapFile& file = m_swapFiles[static_cast<std::size_t>(tile.swapFile)];
        if (static_cast<std::size_t>(tile.swapSlot) < file.slots.size()) {
            Notify(nullptr, kPeltaSwapSlotReleased, &tile, static_cast<std::uintptr_t>(tile.swapFile),
                   tile.swapSlot);
            file.slots[static_cast<std::size_t>(tile.swapSlot)] = nullptr;
            // A tile without a block was already counted when it lost that block, so only one that
            // still holds a block is added here.
            if (tile.block) ++file.count;
        }
        tile.swapSlot = -1;
    }
    if (tile.pins.load() != 0) --m_pinnedCount;
    LeaveSections(tile);
    if (tile.block) {
        Notify(nullptr, kPeltaBlockTakenFromTile, &tile, reinterpret_cast<std::uintptr_t>(tile.block), -1);
        GiveBackBlock(tile.block);
        tile.block = nullptr;
        --m_residentCount;
    }
    Notify(nullptr, kPeltaTileDestroyed, &tile, 0, 0);
}

// Pins the tile and hands out the address of its bytes, finding a block first if it has none. The
// purge check comes first, so that purged content is replaced before use.
IPeltaError* CPeltaManager::LockTileData(CPeltaTile& tile, void** address) {
    orvel::RecursiveMutexLock lock(m_mutex);
    IPeltaError* result = nullptr;
    if (tile.block) DropPurgedBlock(tile);
    const bool obtained = !tile.block;
    // One more pin would wrap the counter to 0, and the tile would pass for unpinned.
    if (tile.pins.load() == UINT32_MAX) return AppendCode(&result, kManagerModule, kPeltaCodeBadArgument);
    if (obtained) {
        void* block = nullptr;
        if (!GetBlock(true, &block, &result, tile.swapSlot >= 0)) return result;
        void* bytes = LockBlock(block);
        bool placed = true;
        // Without a swap slot the tile starts as zeroes and is marked dirty as a whole; with one,
        // its content is read back.
        if (tile.swapSlot < 0) {
            std::memset(bytes, 0, static_cast<std::size_t>(m_blockSize));
            tile.MarkWholeDirty();
        } else {
            placed = ReadFromSwap(tile, bytes, &result);
            if (placed) --m_swapFiles[static_cast<std::size_t>(tile.swapFile)].count;
        }
        UnlockBlock(block);
        if (!placed) {
            // The block is not yet attached to the tile or counted as resident, so a failed read
            // only has to return it.
            GiveBackBlock(block);
            return result;
        }
        Notify(&result, kPeltaTileDataPlaced, &tile, reinterpret_cast<std::uintptr_t>(block), tile.swapSlot);
        if (tile.swapSlot >= 0) {
            Notify(&result, kPeltaSwapRead, &tile, static_cast<std::uintptr_t>(tile.swapFile), tile.swapSlot);
        }
        ++m_residentCount;
        tile.block = block;
        // Only tiles in modes 1 and 2 may lose their bytes to a purge; for other modes the block
        // is set as not purgeable.
        if (CallbacksInstalled())
            m_callbacks.setPurgeable(block, tile.GetCacheMode() == 1 || tile.GetCacheMode() == 2);
        if (tile.pins.load() == 0) MoveTo(tile, TileSection::kResident);
    }
    // The first pin locks the block and moves the tile out of the resident section, which hides it
    // from ChooseVictim.
    if (tile.pins.fetch_add(1) == 0) {
        Notify(&result, kPeltaTileFirstPin, &tile, obtained ? 1 : 0, 0);
        tile.lockedAddress = LockBlock(tile.block);
        ++m_pinnedCount;
        MoveTo(tile, TileSection::kPinned);
    }
    *address = tile.lockedAddress;
    return result;
}

IPeltaError* CPeltaManager::UnlockTileData(CPeltaTile& tile) {
    orvel::RecursiveMutexLock lock(m_mutex);
    // An unlock without a matching lock is ignored, which keeps the counter from wrapping below
    // zero.
    if (tile.pins.load() == 0) return nullptr;
    if (tile.pins.fetch_sub(1) != 1) return nullptr;
    IPeltaError* result = nullptr;
    if (tile.block) UnlockBlock(tile.block);
    tile.lockedAddress = nullptr;
    Notify(&result, kPeltaTileLastUnpin, &tile, 0, 0);
    --m_pinnedCount;
    // DropPurgedBlock may have taken the block while the tile was pinned; such a tile becomes
    // absent instead of resident.
    MoveTo(tile, tile.block ? TileSection::kResident : TileSection::kAbsent);
    return result;
}

// Drops the data in memory without saving it. The next lock reads the swap copy if the tile has a
// slot and starts from zeroes if it has none.
IPeltaError* CPeltaManager::DiscardTileData(CPeltaTile& tile) {
    orvel::RecursiveMutexLock lock(m_mutex);
    if (tile.block) DropPurgedBlock(tile);
    if (!tile.block) return nullptr;
    // Its user still writes through the locked address: the block must stay.
    if (tile.pins.load() != 0) return Failure(kManagerModule, kPeltaCodeBadArgument);
    if (tile.swapSlot >= 0) ++m_swapFiles[static_cast<std::size_t>(tile.swapFile)].count;
    GiveBackBlock(tile.block);
    tile.block = nullptr;
    --m_residentCount;
    MoveTo(tile, TileSection::kAbsent);
    return nullptr;
}

}  // namespace pelta
