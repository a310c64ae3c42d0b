// A filter's data-source side answered from the source upstream of it.
#include "PeltaChains.h"
#include "PeltaFilterJobs.h"

namespace pelta {

// The answer for requests that cannot be met without an upstream source, such as those for tiles.
// Plain property getters report a neutral value and succeed instead.
template <class Base>
IPeltaError* PassThrough<Base>::Refused() const {
    return Failure(m_module, kPeltaCodeBadArgument);
}

// The pattern of the getters below: the upstream source is looked up on each call and its result
// goes through Traced with this filter's module. Without a source the output gets a default, and a
// null output pointer is accepted; with a source the pointer is handed on unchecked.
template <class Base>
IPeltaError* PassThrough<Base>::GetWidth(int* width) const {
    if (const IPeltaDataSource* source = this->Upstream()) return Traced(m_module, source->GetWidth(width));
    if (width) *width = 0;
    return nullptr;
}

template <class Base>
IPeltaError* PassThrough<Base>::GetHeight(int* height) const {
    if (const IPeltaDataSource* source = this->Upstream()) return Traced(m_module, source->GetHeight(height));
    if (height) *height = 0;
    return nullptr;
}

// Format 0 stands in while no source is connected, so callers must not take success alone as proof
// of a usable format.
template <class Base>
IPeltaError* PassThrough<Base>::GetFormat(int* format) const {
    if (const IPeltaDataSource* source = this->Upstream()) return Traced(m_module, source->GetFormat(format));
    if (format) *format = 0;
    return nullptr;
}

template <class Base>
IPeltaError* PassThrough<Base>::GetResolution(double* resolution) const {
    if (const IPeltaDataSource* source = this->Upstream())
        return Traced(m_module, source->GetResolution(resolution));
    // Unlike the sizes, the resolution falls back to 72 rather than 0, so a caller that divides by
    // it still gets a finite result.
    if (resolution) *resolution = 72.0;
    return nullptr;
}

template <class Base>
IPeltaError* PassThrough<Base>::GetTransformFlag(bool* flag) const {
    if (const IPeltaDataSource* source = this->Upstream())
        return Traced(m_module, source->GetTransformFlag(flag));
    if (flag) *flag = false;
    return nullptr;
}

template <class Base>
IPeltaError* PassThrough<Base>::GetTransformValue(double* value) const {
    if (const IPeltaDataSource* source = this->Upstream())
        return Traced(m_module, source->GetTransformValue(value));
    if (value) *value = 0.0;
    return nullptr;
}

// The side is 0 without a source; a caller that divides by it to find a column or row has to check
// for that first.
template <class Base>
IPeltaError* PassThrough<Base>::GetTileSize(int* side) const {
    if (const IPeltaDataSource* source = this->Upstream()) return Traced(m_module, source->GetTileSize(side));
    if (side) *side = 0;
    return nullptr;
}

// Without a source this succeeds but leaves the caller's palette as it was, so the caller should
// initialise it beforehand.
template <class Base>
IPeltaError* PassThrough<Base>::GetPalette(PeltaPalette* palette) const {
    if (const IPeltaDataSource* source = this->Upstream())
        return Traced(m_module, source->GetPalette(palette));
    return nullptr;
}

// There is no neutral tile to hand out, so this and the other tile calls fail without a source and
// leave their outputs untouched.
template <class Base>
IPeltaError* PassThrough<Base>::FindTile(IPeltaTile** tile, int column, int row) const {
    if (const IPeltaDataSource* source = this->Upstream())
        return Traced(m_module, source->FindTile(tile, column, row));
    return Refused();
}

template <class Base>
IPeltaError* PassThrough<Base>::FindTileByKey(IPeltaTile** tile, const PeltaTileKey& key) const {
    if (const IPeltaDataSource* source = this->Upstream())
        return Traced(m_module, source->FindTileByKey(tile, key));
    return Refused();
}

template <class Base>
IPeltaError* PassThrough<Base>::GetTile(IPeltaTile** tile, int column, int row) const {
    if (const IPeltaDataSource* source = this->Upstream())
        return Traced(m_module, source->GetTile(tile, column, row));
    return Refused();
}

template <class Base>
IPeltaError* PassThrough<Base>::GetTileByKey(IPeltaTile** tile, const PeltaTileKey& key) const {
    if (const IPeltaDataSource* source = this->Upstream())
        return Traced(m_module, source->GetTileByKey(tile, key));
    return Refused();
}

// The lock is taken on the upstream source, not here, and no record of it is kept. The matching
// unlock is forwarded to whatever source is upstream at that time, so the source must stay the
// same between the two calls.
template <class Base>
IPeltaError* PassThrough<Base>::LockTileData(void** data, int column, int row, void** extra) const {
    if (const IPeltaDataSource* source = this->Upstream())
        return Traced(m_module, source->LockTileData(data, column, row, extra));
    return Refused();
}

template <class Base>
IPeltaError* PassThrough<Base>::LockTileDataByKey(void** data, const PeltaTileKey& key, void** extra) const {
    if (const IPeltaDataSource* source = this->Upstream())
        return Traced(m_module, source->LockTileDataByKey(data, key, extra));
    return Refused();
}

template <class Base>
IPeltaError* PassThrough<Base>::UnlockTileData(int column, int row) const {
    if (const IPeltaDataSource* source = this->Upstream())
        return Traced(m_module, source->UnlockTileData(column, row));
    return Refused();
}

template <class Base>
IPeltaError* PassThrough<Base>::UnlockTileDataByKey(const PeltaTileKey& key) const {
    if (const IPeltaDataSource* source = this->Upstream())
        return Traced(m_module, source->UnlockTileDataByKey(key));
    return Refused();
}

// With a source, the source itself fills in the iterator, and ReadTile and EndReadTile later pass
// it back to the source. The upstream must therefore not change while a read is under way.
template <class Base>
IPeltaError* PassThrough<Base>::BeginRead(PeltaReadIterator* iterator, const PeltaRect& rect) const {
    if (const IPeltaDataSource* source = this->Upstream())
        return Traced(m_module, source->BeginRead(iterator, rect));
    // Here the iterator is written directly, so a null pointer has to be refused first. The zeroes
    // give the caller an empty range and a loop over it ends at once, which matters because
    // ReadTile refuses when there is no source.
    if (!iterator) return Refused();
    *iterator = PeltaReadIterator{this, rect, 0, 0, 0, 0};  // nothing to read
    return nullptr;
}

template <class Base>
IPeltaError* PassThrough<Base>::ReadTile(void** data, PeltaRect* tileRect, PeltaRect* clipRect, int* rowBytes,
                                         const PeltaReadIterator& iterator, int column, int row,
                                         void** extra) const {
    if (const IPeltaDataSource* source = this->Upstream())
        return Traced(m_module,
                      source->ReadTile(data, tileRect, clipRect, rowBytes, iterator, column, row, extra));
    return Refused();
}

// Ends one tile obtained through ReadTile, so it must get the same iterator, column and row.
// Without a source no ReadTile can have succeeded here, hence the refusal.
template <class Base>
IPeltaError* PassThrough<Base>::EndReadTile(const PeltaReadIterator& iterator, int column, int row) const {
    if (const IPeltaDataSource* source = this->Upstream())
        return Traced(m_module, source->EndReadTile(iterator, column, row));
    return Refused();
}

// The template's members are defined in this source file, so other files can link only against the
// bases instantiated here. A new base needs its own line.
template class PassThrough<IPeltaFilter>;
template class PassThrough<IPeltaFilterChain>;

}  // namespace pelta
