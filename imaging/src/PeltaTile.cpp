/*
 * Implements a tile as a small record between its owner and the manager. Geometry, row bytes and
 * cache mode are asked of the owner on each call, while locking, discarding and purge checks go to
 * the manager reached through that owner. The tile itself keeps its dirty area and its users'
 * references. Dropping the last reference does not delete it: that takes Destroy, or
 * DeleteForgotten once the owner has cleared its entry.
 */
#include "PeltaTile.h"

#include "PeltaChains.h"
#include "PeltaManager.h"
#include "PeltaTileOwner.h"

#include <algorithm>
#include <mutex>

namespace pelta {
namespace {

bool operator==(const PeltaRect& a, const PeltaRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

CPeltaTile::CPeltaTile(CPeltaTileOwner& owner, const PeltaTileKey& key) : m_owner(owner), m_key(key) {}

void CPeltaTile::Destroy() {
    // The mutex belongs to the manager, so it can still be released after the tile is gone. No
    // member may be touched after DeleteForgotten.
    orvel::RecursiveMutexLock lock(m_owner.TileManager().Mutex());
    m_owner.ForgetTile(*this);
    DeleteForgotten();
}

void CPeltaTile::DeleteForgotten() {
    // Comes before the delete, while the tile's block, swap slot and list position can still be
    // read.
    m_owner.TileManager().TileDestroyed(*this);
    delete this;
}

void CPeltaTile::Release() {
    std::uint32_t count = references.load();
    // Stops at 0 instead of wrapping to 4294967295. A failed exchange reloads `count`, so the test
    // for 0 is made afresh on each pass.
    while (count != 0 && !references.compare_exchange_weak(count, count - 1)) {
    }
}

bool CPeltaTile::AddReference() {
    std::uint32_t count = references.load();
    do {
        // Tested again on each retry, since other threads may have raised the count; one more at
        // the limit would wrap it to 0.
        if (count == UINT32_MAX) return false;
    } while (!references.compare_exchange_weak(count, count + 1));
    return true;
}

void CPeltaTile::GetRect(PeltaRect* rect) const {
    if (rect) *rect = m_owner.TileRect(m_key.number);
}

int CPeltaTile::GetRowBytes() const { return m_owner.TileRowBytes(); }

int CPeltaTile::GetCacheMode() const { return m_owner.TileCacheMode(); }

bool CPeltaTile::GetDirtyRect(PeltaRect* rect) const {
    // A clean tile reports this zeroed rectangle along with false.
    PeltaRect shown{};
    bool dirty = false;
    if (m_dirty == Dirty::kWhole) {
        shown = m_owner.TileRect(m_key.number);
        dirty = true;
    } else if (m_dirty == Dirty::kRect) {
        shown = m_dirtyRect;
        dirty = shown.right > shown.left && shown.bottom > shown.top;
    }
    if (rect) *rect = shown;
    return dirty;
}

void CPeltaTile::AddDirtyRect(const PeltaRect* rect) {
    if (!rect || m_dirty == Dirty::kWhole) return;
    const PeltaRect whole = m_owner.TileRect(m_key.number);
    const PeltaRect clipped{std::max(rect->left, whole.left), std::max(rect->top, whole.top),
                            std::min(rect->right, whole.right), std::min(rect->bottom, whole.bottom)};
    // A rectangle wholly outside the tile marks nothing.
    if (clipped.right <= clipped.left || clipped.bottom <= clipped.top) return;
    if (m_dirty == Dirty::kNone) {
        // Replaces whatever an earlier round left here, because ClearDirty resets only the state.
        m_dirtyRect = clipped;
        m_dirty = Dirty::kRect;
    } else if (clipped == whole) {
        m_dirty = Dirty::kWhole;
    } else {
        // Keeps a single bounding box, which may take in clean pixels: (0,0,10,10) followed by
        // (50,50,60,60) gives (0,0,60,60).
        m_dirtyRect = {std::min(m_dirtyRect.left, clipped.left), std::min(m_dirtyRect.top, clipped.top),
                       std::max(m_dirtyRect.right, clipped.right),
                       std::max(m_dirtyRect.bottom, clipped.bottom)};
    }
}

bool CPeltaTile::IsEmpty() const {
    // Data in a swap slot counts, so a tile that is only in a swap file is neither empty nor
    // resident.
    if (swapSlot >= 0) return false;
    return !block || m_owner.TileManager().IsBlockPurged(block);
}

bool CPeltaTile::IsResident() const { return block && !m_owner.TileManager().IsBlockPurged(block); }

IPeltaError* CPeltaTile::DiscardData() {
    return Traced(kTileModule, m_owner.TileManager().DiscardTileData(*this));
}

IPeltaError* CPeltaTile::LockData(void** address, void** end) {
    void* locked = nullptr;
    IPeltaError* result = Traced(kTileModule, m_owner.TileManager().LockTileData(*this, &locked));
    // Both results are written even when locking fails, as null if no address came back.
    if (address) *address = locked;
    if (end) *end = locked ? static_cast<char*>(locked) + m_owner.TileManager().GetBlockSize() - 4 : nullptr;
    return result;
}

IPeltaError* CPeltaTile::UnlockData() {
    return Traced(kTileModule, m_owner.TileManager().UnlockTileData(*this));
}

}  // namespace pelta
