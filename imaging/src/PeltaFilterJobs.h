// What the library's filters share: running a whole job, and answering data-source queries
// from the source upstream of them.
#pragma once

#include <Pelta/IPeltaFilterChain.h>

namespace pelta {

// Begin, step until done is no longer below total or a step fails, end the job when one
// was issued; the first failure (traced with the filter module) is returned.
IPeltaError* RunFilterJob(IPeltaFilter& filter, IPeltaDataSource** sources, int count,
                          IPeltaImage* destination);

// A filter (Base: IPeltaFilter or IPeltaFilterChain) whose data-source side answers from the
// source upstream of it, each failure traced with the filter's module. Without an upstream source it is an
// empty source: size 0 x 0, format 0, resolution 72.0, no transform, tile size 0, an empty read, and 1014 for
// the tile operations.
template <class Base>
class PassThrough : public Base {
public:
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
    IPeltaError* BeginRead(PeltaReadIterator* iterator, const PeltaRect& rect) const override;
    IPeltaError* ReadTile(void** data, PeltaRect* tileRect, PeltaRect* clipRect, int* rowBytes,
                          const PeltaReadIterator& iterator, int column, int row,
                          void** extra) const override;
    IPeltaError* EndReadTile(const PeltaReadIterator& iterator, int column, int row) const override;

    // The eight forward and backward operations: success, nothing done.
    IPeltaError* Forward1(void*, void*, void*, int) override { return nullptr; }
    IPeltaError* Forward2(void*, void*, void*, int) override { return nullptr; }
    IPeltaError* Forward3(void*, void*, int) override { return nullptr; }
    IPeltaError* Forward4(void*, void*, int) override { return nullptr; }
    IPeltaError* Backward1(void*, void*, void*, int) override { return nullptr; }
    IPeltaError* Backward2(void*, void*, void*, int) override { return nullptr; }
    IPeltaError* Backward3(void*, void*, int) override { return nullptr; }
    IPeltaError* Backward4(void*, void*, int) override { return nullptr; }

protected:
    explicit PassThrough(unsigned int module) : m_module(module) {}
    // The source queries go to; null when there is none.
    virtual const IPeltaDataSource* Upstream() const = 0;

private:
    IPeltaError* Refused() const;

    unsigned int m_module;
};

extern template class PassThrough<IPeltaFilter>;
extern template class PassThrough<IPeltaFilterChain>;
using PassThroughFilter = PassThrough<IPeltaFilter>;

}  // namespace pelta
