// CPeltaTile: one tile, with the state its manager keeps in it.
#pragma once

#include <Pelta/IPeltaTile.h>

#include <atomic>
#include <cstdint>
#include <list>

namespace pelta {

class CPeltaTileOwner;

// The manager's three sections of tiles: pinned, resident but not pinned, not resident.
enum class TileSection : std::uint8_t { kPinned, kResident, kAbsent };

class CPeltaTile final : public IPeltaTile {
public:
    CPeltaTile(CPeltaTileOwner& owner, const PeltaTileKey& key);
    CPeltaTile(const CPeltaTile&) = delete;
    CPeltaTile& operator=(const CPeltaTile&) = delete;

    void Destroy() override;
    void Release() override;
    PeltaTileKey GetKey() const override { return m_key; }
    void GetRect(PeltaRect* rect) const override;
    int GetRowBytes() const override;
    IPeltaDataSource* GetSource() const override { return m_key.owner; }
    bool GetDirtyRect(PeltaRect* rect) const override;
    void AddDirtyRect(const PeltaRect* rect) override;
    void ClearDirty() override { m_dirty = Dirty::kNone; }
    int GetCacheMode() const override;
    bool IsEvictedFirst() const override { return GetCacheMode() == 2; }
    bool IsDiscardable() const override { return GetCacheMode() != 0; }
    bool IsEmpty() const override;
    IPeltaError* DiscardData() override;
    bool IsResident() const override;
    bool HasSwapSlot() const override { return swapSlot >= 0; }
    IPeltaError* LockData(void** address, void** end) override;
    bool IsLocked() const override { return pins.load() != 0; }
    IPeltaError* UnlockData() override;
    bool IsStale() const override { return stale; }
    void SetStale(bool value) override { stale = value; }

    // Another reference for a user; false (and none taken) when the count is at its limit.
    bool AddReference();
    void MarkWholeDirty() { m_dirty = Dirty::kWhole; }
    CPeltaTileOwner& Owner() const { return m_owner; }
    // Deletes the tile; its owner has already forgotten it. The caller holds the manager's lock.
    void DeleteForgotten();

    // Kept by the manager under its lock. Ordered so that the record packs tightly: a large
    // picture has thousands of tiles, and their records come out of the cache's budget.
    void* block = nullptr;
    void* lockedAddress = nullptr;
    std::list<CPeltaTile*>::iterator position;
    long long compactionKey = 0;
    int swapFile = 0;
    int swapSlot = -1;
    std::atomic<std::uint32_t> pins{0};
    // Users' references, kept by AddReference and Release without the lock.
    std::atomic<std::uint32_t> references{1};
    bool stale = false;
    bool listed = false;  // in one of the manager's sections
    TileSection section = TileSection::kAbsent;

private:
    enum class Dirty : std::uint8_t { kNone, kWhole, kRect };

    ~CPeltaTile() = default;

    Dirty m_dirty = Dirty::kWhole;
    CPeltaTileOwner& m_owner;
    PeltaTileKey m_key;
    PeltaRect m_dirtyRect{};
};

}  // namespace pelta
