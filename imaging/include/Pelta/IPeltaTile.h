// IPeltaTile: one square tile of a data source's pixels.
#pragma once

#include <Pelta/IPeltaError.h>
#include <Pelta/PeltaTypes.h>

// One square tile of a data source. Tiles are made and deleted by their image and its
// manager; a user holds a reference (IPeltaTile::Release gives it back) and pins the data
// with LockData / UnlockData. The order of the 21 operations is part of the binary interface.
class IPeltaTile {
public:
    virtual void Destroy() = 0;
    virtual void Release() = 0;
    virtual PeltaTileKey GetKey() const = 0;
    virtual void GetRect(PeltaRect* rect) const = 0;
    virtual int GetRowBytes() const = 0;
    virtual IPeltaDataSource* GetSource() const = 0;
    // Whether a non-empty part of the tile holds no valid pixels yet; that part goes to `rect`.
    virtual bool GetDirtyRect(PeltaRect* rect) const = 0;
    virtual void AddDirtyRect(const PeltaRect* rect) = 0;
    virtual void ClearDirty() = 0;
    virtual int GetCacheMode() const = 0;
    virtual bool IsEvictedFirst() const = 0;
    virtual bool IsDiscardable() const = 0;
    // The tile's data exists nowhere (no block and no swap copy).
    virtual bool IsEmpty() const = 0;
    virtual IPeltaError* DiscardData() = 0;
    virtual bool IsResident() const = 0;
    virtual bool HasSwapSlot() const = 0;
    // `end` (may be null) receives the address 4 bytes before the end of the block.
    virtual IPeltaError* LockData(void** address, void** end) = 0;
    virtual bool IsLocked() const = 0;
    virtual IPeltaError* UnlockData() = 0;
    virtual bool IsStale() const = 0;
    virtual void SetStale(bool stale) = 0;

protected:
    ~IPeltaTile() = default;
};
