// What a tile needs of the data source that owns it.
#pragma once

#include <Pelta/PeltaTypes.h>

#include <cstdint>

namespace pelta {

class CPeltaManager;
class CPeltaTile;

// What a tile asks of the data source whose table holds it.
class CPeltaTileOwner {
public:
    // The manager that made the owner's tiles; tiles ask here so that they need not keep it.
    virtual CPeltaManager& TileManager() const = 0;
    virtual int TileCacheMode() const = 0;
    virtual PeltaRect TileRect(std::uint64_t number) const = 0;
    virtual int TileRowBytes() const = 0;
    // Clears the tile's table entry. The caller holds the manager's lock and not the owner's.
    virtual void ForgetTile(const CPeltaTile& tile) = 0;

protected:
    ~CPeltaTileOwner() = default;
};

}  // namespace pelta
