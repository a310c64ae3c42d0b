// A filter's data-source side answered from the source upstream of it.
#include "PeltaChains.h"
#include "PeltaFilterJobs.h"

namespace pelta {

IPeltaError* PassThroughFilter::Refused() const { return Failure(m_module, kPeltaCodeBadArgument); }

IPeltaError* PassThroughFilter::GetWidth(int* width) const {
    if (const IPeltaDataSource* source = Upstream()) return Traced(m_module, source->GetWidth(width));
    if (width) *width = 0;
    return nullptr;
}

IPeltaError* PassThroughFilter::GetHeight(int* height) const {
    if (const IPeltaDataSource* source = Upstream()) return Traced(m_module, source->GetHeight(height));
    if (height) *height = 0;
    return nullptr;
}

IPeltaError* PassThroughFilter::GetFormat(int* format) const {
    if (const IPeltaDataSource* source = Upstream()) return Traced(m_module, source->GetFormat(format));
    if (format) *format = 0;
    return nullptr;
}

IPeltaError* PassThroughFilter::GetResolution(double* resolution) const {
    if (const IPeltaDataSource* source = Upstream())
        return Traced(m_module, source->GetResolution(resolution));
    if (resolution) *resolution = 72.0;
    return nullptr;
}

IPeltaError* PassThroughFilter::GetTransformFlag(bool* flag) const {
    if (const IPeltaDataSource* source = Upstream()) return Traced(m_module, source->GetTransformFlag(flag));
    if (flag) *flag = false;
    return nullptr;
}

IPeltaError* PassThroughFilter::GetTransformValue(double* value) const {
    if (const IPeltaDataSource* source = Upstream()) return Traced(m_module, source->GetTransformValue(value));
    if (value) *value = 0.0;
    return nullptr;
}

IPeltaError* PassThroughFilter::GetTileSize(int* side) const {
    if (const IPeltaDataSource* source = Upstream()) return Traced(m_module, source->GetTileSize(side));
    if (side) *side = 0;
    return nullptr;
}

IPeltaError* PassThroughFilter::GetPalette(PeltaPalette* palette) const {
    if (const IPeltaDataSource* source = Upstream()) return Traced(m_module, source->GetPalette(palette));
    return nullptr;
}

IPeltaError* PassThroughFilter::FindTile(IPeltaTile** tile, int column, int row) const {
    if (const IPeltaDataSource* source = Upstream()) return Traced(m_module, source->FindTile(tile, column, row));
    return Refused();
}

IPeltaError* PassThroughFilter::FindTileByKey(IPeltaTile** tile, const PeltaTileKey& key) const {
    if (const IPeltaDataSource* source = Upstream()) return Traced(m_module, source->FindTileByKey(tile, key));
    return Refused();
}

IPeltaError* PassThroughFilter::GetTile(IPeltaTile** tile, int column, int row) const {
    if (const IPeltaDataSource* source = Upstream()) return Traced(m_module, source->GetTile(tile, column, row));
    return Refused();
}

IPeltaError* PassThroughFilter::GetTileByKey(IPeltaTile** tile, const PeltaTileKey& key) const {
    if (const IPeltaDataSource* source = Upstream()) return Traced(m_module, source->GetTileByKey(tile, key));
    return Refused();
}

IPeltaError* PassThroughFilter::LockTileData(void** data, int column, int row, void** extra) const {
    if (const IPeltaDataSource* source = Upstream())
        return Traced(m_module, source->LockTileData(data, column, row, extra));
    return Refused();
}

IPeltaError* PassThroughFilter::LockTileDataByKey(void** data, const PeltaTileKey& key, void** extra) const {
    if (const IPeltaDataSource* source = Upstream())
        return Traced(m_module, source->LockTileDataByKey(data, key, extra));
    return Refused();
}

IPeltaError* PassThroughFilter::UnlockTileData(int column, int row) const {
    if (const IPeltaDataSource* source = Upstream()) return Traced(m_module, source->UnlockTileData(column, row));
    return Refused();
}

IPeltaError* PassThroughFilter::UnlockTileDataByKey(const PeltaTileKey& key) const {
    if (const IPeltaDataSource* source = Upstream()) return Traced(m_module, source->UnlockTileDataByKey(key));
    return Refused();
}

IPeltaError* PassThroughFilter::BeginRead(PeltaReadIterator* iterator, const PeltaRect& rect) const {
    if (const IPeltaDataSource* source = Upstream()) return Traced(m_module, source->BeginRead(iterator, rect));
    if (!iterator) return Refused();
    *iterator = PeltaReadIterator{this, rect, 0, 0, 0, 0};  // nothing to read
    return nullptr;
}

IPeltaError* PassThroughFilter::ReadTile(void** data, PeltaRect* tileRect, PeltaRect* clipRect, int* rowBytes,
                                         const PeltaReadIterator& iterator, int column, int row,
                                         void** extra) const {
    if (const IPeltaDataSource* source = Upstream())
        return Traced(m_module,
                      source->ReadTile(data, tileRect, clipRect, rowBytes, iterator, column, row, extra));
    return Refused();
}

IPeltaError* PassThroughFilter::EndReadTile(const PeltaReadIterator& iterator, int column, int row) const {
    if (const IPeltaDataSource* source = Upstream())
        return Traced(m_module, source->EndReadTile(iterator, column, row));
    return Refused();
}

}  // namespace pelta
