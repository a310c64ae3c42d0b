// CPeltaImage: the tiled image.
#pragma once

#include "PeltaTileOwner.h"

#include <Pelta/IPeltaImage.h>

#include <orvel/mutex.h>
#include <cstdint>
#include <vector>

namespace pelta {

class CPeltaManager;
class CPeltaTile;

// The library's image: a data source whose pixels live in square tiles that its manager
// keeps in memory or in swap files.
class CPeltaImage final : public IPeltaImage, public CPeltaTileOwner {
public:
    CPeltaImage(CPeltaManager& manager, int cacheMode);
    CPeltaImage(const CPeltaImage&) = delete;
    CPeltaImage& operator=(const CPeltaImage&) = delete;

    // IPeltaDataSource
    IPeltaError* GetWidth(int* width) const override;
    IPeltaError* GetHeight(int* height) const override;
    IPeltaError* GetFormat(int* format) const override;
    IPeltaError* GetResolution(double* resolution) const override;
    IPeltaError* GetTransformFlag(bool* flag) const override;
    IPeltaError* GetTransformValue(double* value) const override;
    IPeltaError* GetTileSize(int* side) const override;
    IPeltaError* GetPalette(PeltaPalette* palette) const override;
    IPeltaError* FindTile(IPeltaTile** tile, int column, int row) const override;
    IPeltaError* FindTileByKey(IPeltaTile** tile, const PeltaTileKey& key) const override;
    IPeltaError* GetTile(IPeltaTile** tile, int column, int row) const override;
    IPeltaError* GetTileByKey(IPeltaTile** tile, const PeltaTileKey& key) const override;
    IPeltaError* LockTileData(void** data, int column, int row, void** extra) const override;
    IPeltaError* LockTileDataByKey(void** data, const PeltaTileKey& key, void** extra) const override;
    IPeltaError* UnlockTileData(int column, int row) const override;
    IPeltaError* UnlockTileDataByKey(const PeltaTileKey& key) const override;
    IPeltaError* GetData(void* buffer, int rowBytes, const PeltaRect& rect) const override;
    IPeltaError* BeginRead(PeltaReadIterator* iterator, const PeltaRect& rect) const override;
    IPeltaError* ReadTile(void** data, PeltaRect* tileRect, PeltaRect* clipRect, int* rowBytes,
                          const PeltaReadIterator& iterator, int column, int row,
                          void** extra) const override;
    IPeltaError* EndReadTile(const PeltaReadIterator& iterator, int column, int row) const override;
    // IPeltaImage
    void Release() override { delete this; }
    IPeltaManager* GetManager() const override;
    IPeltaImage* GetImage() override { return this; }
    int GetCacheMode() const override { return m_cacheMode; }
    void SetCacheMode(int cacheMode) override { m_cacheMode = cacheMode; }
    IPeltaError* SetSize(int width, int height) override;
    IPeltaError* SetFormat(int format) override;
    IPeltaError* SetResolution(double resolution) override;
    IPeltaError* SetTransform(bool flag, bool extraFlag, double value) override;
    IPeltaError* SetPalette(const PeltaPalette* palette) override;
    IPeltaError* SetPixel(const PeltaPixel* pixel, int x, int y) override;
    int GetRectDataSize(int width, int height, int* rowBytes) const override;
    IPeltaError* ReadData(void* buffer, int rowBytes, const PeltaRect& rect) const override;
    IPeltaError* WriteData(const void* data, int rowBytes, const PeltaRect* rect) override;
    IPeltaError* WriteDataWithTransform(const void* data, int rowBytes, bool flag, const PeltaRect* rect,
                                        double value) override;
    // CPeltaTileOwner
    CPeltaManager& TileManager() const override { return m_manager; }
    int TileCacheMode() const override { return m_cacheMode; }
    PeltaRect TileRect(std::uint64_t number) const override;
    int TileRowBytes() const override;
    void ForgetTile(const CPeltaTile& tile) override;

    // Its pixels go, and with each tile its block and swap slot: the next access makes a new,
    // blank tile, read from nowhere. For an image that is about to be written anew.
    void DropPixels();
    // The same for one tile, unless a user still holds or pins it: for pixels read no more.
    void DropTile(int column, int row);

private:
    ~CPeltaImage() override;

    // The tile at a table index, referenced; created when missing and `create` is set.
    IPeltaError* TileAt(std::uint64_t index, bool create, IPeltaTile** tile) const;
    IPeltaError* TileIndex(int column, int row, std::uint64_t* index) const;
    IPeltaError* KeyIndex(const PeltaTileKey& key, std::uint64_t* index) const;
    IPeltaError* LockTileAt(std::uint64_t index, void** data, void** extra) const;
    IPeltaError* UnlockTileAt(std::uint64_t index) const;
    // A new tile table for this size and side: deletes the tiles beyond it, marks the rest dirty.
    IPeltaError* Rebuild(int width, int height, int side);
    void DeleteTiles(std::size_t from);
    // The table's size, read under its lock (a rebuild may resize it meanwhile).
    std::size_t TileCount() const;
    bool Inside(const PeltaRect& rect) const;

    CPeltaManager& m_manager;
    mutable orvel::Mutex m_tableLock;
    mutable std::vector<CPeltaTile*> m_tiles ORVEL_GUARDED_BY(m_tableLock);
    PeltaPalette m_palette{};
    int m_format = 0;
    int m_width = 0;
    int m_height = 0;
    double m_resolution = 0.0;
    bool m_transformFlag = false;
    double m_transformValue = 0.0;
    int m_side = 0;
    int m_across = 0;
    int m_cacheMode;
};

}  // namespace pelta
