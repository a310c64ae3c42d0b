// IPeltaDataSource: everything in libPelta10 that delivers pixels.
#pragma once

#include <Pelta/IPeltaError.h>
#include <Pelta/PeltaExport.h>
#include <Pelta/PeltaTypes.h>

class IPeltaDataDestination;
class IPeltaTile;

// Everything that delivers pixels. Every operation that returns a chain returns null for
// success. The order of the virtual operations (26, then the destructor) is part of the
// library's binary interface.
class PELTA_EXPORT IPeltaDataSource {
public:
    // Connection hooks, asked and told by the connection registry. A check may refuse with
    // an error or put another source into `source` to have the connection made from it.
    virtual IPeltaError* PeltaAddDataDestinationCheck(IPeltaDataSource** source,
                                                      IPeltaDataDestination* destination) const;
    virtual IPeltaError* PeltaRemoveDataDestinationCheck(IPeltaDataDestination* destination) const;
    virtual IPeltaError* PeltaAddedDataDestination(IPeltaDataDestination* destination);
    virtual IPeltaError* PeltaRemovedDataDestination(IPeltaDataDestination* destination);

    virtual IPeltaError* GetWidth(int* width) const = 0;
    virtual IPeltaError* GetHeight(int* height) const = 0;
    virtual IPeltaError* GetFormat(int* format) const = 0;
    virtual IPeltaError* GetResolution(double* resolution) const = 0;
    virtual IPeltaError* GetTransformFlag(bool* flag) const = 0;
    virtual IPeltaError* GetTransformValue(double* value) const = 0;
    virtual IPeltaError* GetTileSize(int* side) const = 0;
    virtual IPeltaError* GetPalette(PeltaPalette* palette) const = 0;
    // A tile handed out carries a reference that the caller gives back with IPeltaTile::Release.
    virtual IPeltaError* FindTile(IPeltaTile** tile, int column, int row) const = 0;
    virtual IPeltaError* FindTileByKey(IPeltaTile** tile, const PeltaTileKey& key) const = 0;
    virtual IPeltaError* GetTile(IPeltaTile** tile, int column, int row) const = 0;
    virtual IPeltaError* GetTileByKey(IPeltaTile** tile, const PeltaTileKey& key) const = 0;
    // Pins a tile and hands out the address of its first pixel; `extra` (may be null)
    // receives the address of the block's last 4 bytes for format 0x08080206.
    virtual IPeltaError* LockTileData(void** data, int column, int row, void** extra) const = 0;
    virtual IPeltaError* LockTileDataByKey(void** data, const PeltaTileKey& key, void** extra) const = 0;
    virtual IPeltaError* UnlockTileData(int column, int row) const = 0;
    virtual IPeltaError* UnlockTileDataByKey(const PeltaTileKey& key) const = 0;
    // Bytes of a buffer for width x height pixels, whole bytes per pixel (one byte per pixel
    // for the 1-, 2- and 4-bit formats); 0 when the format cannot be had or the size does
    // not fit in 32 bits.
    virtual int GetDataSize(int width, int height, int* rowBytes) const;
    // Copies a rectangle inside the source into a buffer laid out as GetDataSize says.
    virtual IPeltaError* GetData(void* buffer, int rowBytes, const PeltaRect& rect) const;
    virtual IPeltaError* GetPixel(PeltaPixel* pixel, int x, int y) const;
    // Tile-by-tile reading: every successful ReadTile is followed by one EndReadTile.
    virtual IPeltaError* BeginRead(PeltaReadIterator* iterator, const PeltaRect& rect) const = 0;
    virtual IPeltaError* ReadTile(void** data, PeltaRect* tileRect, PeltaRect* clipRect, int* rowBytes,
                                  const PeltaReadIterator& iterator, int column, int row,
                                  void** extra) const = 0;
    virtual IPeltaError* EndReadTile(const PeltaReadIterator& iterator, int column, int row) const = 0;

    // Leaves every connection of this source.
    virtual ~IPeltaDataSource();

    IPeltaError* GetSize(int* width, int* height) const;
    IPeltaError* GetTransform(bool* flag, double* value) const;
    // Bytes per pixel row of one tile.
    IPeltaError* GetRowBytes(int* rowBytes) const;
    static int GetBitsPerPixel(int format);
};
