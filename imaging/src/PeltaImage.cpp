// The image's properties, its tile table and its tiles.
#include "PeltaImage.h"

#include "PeltaChains.h"
#include "PeltaManager.h"
#include "PeltaPixelCodec.h"
#include "PeltaTile.h"

#include <Pelta/IPeltaConnections.h>

#include <algorithm>
#include <climits>
#include <new>

namespace pelta {

// Keeps an image's properties and a row-by-row table of tile pointers, where a tile's key number
// is its table index plus one. Size and format changes rebuild the table; look-ups turn a position
// or key into an index and go through TileAt, which can make the tile on first use. Locking and
// reading build on that, leaving a pin that the matching unlock or end of read takes off. Where
// both locks are needed, the manager's comes before the table's, and the table's is released
// before tiles are deleted or a creation is announced.
CPeltaImage::CPeltaImage(CPeltaManager& manager, int cacheMode)
    : m_manager(manager), m_cacheMode(cacheMode) {}

CPeltaImage::~CPeltaImage() {
    // Sent first, while the properties and tiles still exist. The manager is used after this, so
    // it must outlive the image.
    Drop(PeltaSendDataNotification(this, kPeltaSourceDestroyed, nullptr));
    orvel::RecursiveMutexLock managerLock(m_manager.Mutex());
    DeleteTiles(0);
}

IPeltaManager* CPeltaImage::GetManager() const { return &m_manager; }

// ---- properties ----

IPeltaError* CPeltaImage::GetWidth(int* width) const {
    // A null output pointer is skipped, not refused, here and in the getters below.
    if (width) *width = m_width;
    return nullptr;
}

IPeltaError* CPeltaImage::GetHeight(int* height) const {
    if (height) *height = m_height;
    return nullptr;
}

IPeltaError* CPeltaImage::GetFormat(int* format) const {
    if (format) *format = m_format;
    return nullptr;
}

IPeltaError* CPeltaImage::GetResolution(double* resolution) const {
    if (resolution) *resolution = m_resolution;
    return nullptr;
}

IPeltaError* CPeltaImage::GetTransformFlag(bool* flag) const {
    if (flag) *flag = m_transformFlag;
    return nullptr;
}

IPeltaError* CPeltaImage::GetTransformValue(double* value) const {
    if (value) *value = m_transformValue;
    return nullptr;
}

IPeltaError* CPeltaImage::GetTileSize(int* side) const {
    if (side) *side = m_side;
    return nullptr;
}

IPeltaError* CPeltaImage::GetPalette(PeltaPalette* palette) const {
    if (palette) *palette = m_palette;
    return nullptr;
}

IPeltaError* CPeltaImage::SetSize(int width, int height) {
    if (width < 0 || height < 0) return Failure(kImageModule, kPeltaCodeBadArgument);
    // Rebuilt before the new size is stored, so a failure leaves the old size in place. Without a
    // format this does nothing, and SetFormat later builds the table from the stored size.
    if (IPeltaError* failed = Rebuild(width, height, m_side)) return failed;
    // Old values, then new. The array lives on the stack, so a receiver must not keep the pointer;
    // an error from the notification does not undo the change.
    int change[4] = {m_width, m_height, width, height};
    m_width = width;
    m_height = height;
    return Traced(kImageModule, PeltaSendDataNotification(this, kPeltaSizeChanged, change));
}

IPeltaError* CPeltaImage::SetFormat(int format) {
    // Refuses a format whose pixel does not fit in a block (or that has no pixel size).
    const int side = TileSideFor(format, m_manager.GetBlockSize());
    if (side == 0) return Failure(kImageModule, kPeltaCodeBadArgument);
    if (IPeltaError* failed = Rebuild(m_width, m_height, side)) return failed;
    int change[2] = {m_format, format};
    m_format = format;
    // The palette is emptied even when the same format is set again.
    m_palette.count = 0;
    m_palette.format = 0;
    return Traced(kImageModule, PeltaSendDataNotification(this, kPeltaFormatChanged, change));
}

IPeltaError* CPeltaImage::SetResolution(double resolution) {
    double change[2] = {m_resolution, resolution};
    // Any value is taken as it is, and the notification goes out even if nothing changed.
    m_resolution = resolution;
    return Traced(kImageModule, PeltaSendDataNotification(this, kPeltaResolutionChanged, change));
}

IPeltaError* CPeltaImage::SetTransform(bool flag, bool extraFlag, double value) {
    // The extra flag only travels with the notification; the image does not store it.
    PeltaTransformChange change{m_transformFlag, m_transformValue, flag, value, extraFlag};
    m_transformFlag = flag;
    m_transformValue = value;
    return Traced(kImageModule, PeltaSendDataNotification(this, kPeltaTransformChanged, &change));
}

IPeltaError* CPeltaImage::SetPalette(const PeltaPalette* palette) {
    if (!palette) return Failure(kImageModule, kPeltaCodeBadArgument);
    PeltaPalette change[2] = {m_palette, *palette};
    m_palette = *palette;
    return Traced(kImageModule, PeltaSendDataNotification(this, kPeltaPaletteChanged, change));
}

// ---- the tile table ----

IPeltaError* CPeltaImage::Rebuild(int width, int height, int side) {
    if (side == 0) return nullptr;  // no table before there is a format
    // Rounds up, so a partly covered tile counts: width 300 with side 128 gives 427 / 128 = 3, and
    // width 0 gives none. The 64-bit type keeps both the sum and the product below from
    // overflowing.
    const long long across = (static_cast<long long>(width) + side - 1) / side;
    const long long down = (static_cast<long long>(height) + side - 1) / side;
    if (across * down > INT_MAX) return Failure(kImageModule, kPeltaCodeBadArgument);
    const std::size_t count = static_cast<std::size_t>(across * down);
    // Held to the end, so no other thread's TileAt can hand out a tile while the table changes.
    orvel::RecursiveMutexLock managerLock(m_manager.Mutex());
    try {
        orvel::MutexLock tableLock(m_tableLock);
        // Room is made before any tile is deleted: running out of memory here leaves the table as
        // it was, and the resize further down needs no allocation.
        m_tiles.reserve(count);
    } catch (const std::bad_alloc&) {
        return Failure(kImageModule, kPeltaCodeNoMemory);
    }
    // Called between the two table locks, since DeleteTiles takes that lock itself.
    DeleteTiles(count);
    orvel::MutexLock tableLock(m_tableLock);
    m_tiles.resize(count, nullptr);
    // Tiles below the new count stay at their index, though it may now mean another place: index 4
    // is column 0, row 1 in a table 4 across, but column 1, row 1 in one 3 across. Pixels are not
    // rearranged, so each kept tile is marked dirty as a whole.
    for (CPeltaTile* tile : m_tiles) {
        if (tile) tile->MarkWholeDirty();
    }
    m_side = side;
    m_across = static_cast<int>(across);
    return nullptr;
}

// Each tile leaves the table under the table's lock and is deleted without it, so that an
// observer told of the deletion may ask this image again.
void CPeltaImage::DeleteTiles(std::size_t from) {
    // The table's size is read anew in each round, because the lock is given up between rounds.
    for (std::size_t index = from;; ++index) {
        CPeltaTile* tile = nullptr;
        {
            orvel::MutexLock tableLock(m_tableLock);
            if (index >= m_tiles.size()) {
                // Without this test a start beyond the end would grow the table instead of cutting
                // it.
                if (from < m_tiles.size()) m_tiles.resize(from);
                return;
            }
            // The entry is null before the tile is deleted, so a look-up made meanwhile cannot
            // find the dying tile.
            std::swap(tile, m_tiles[index]);
        }
        if (tile) tile->DeleteForgotten();
    }
}

// Empties every entry but keeps their number, so positions stay valid and GetTile makes new tiles
// there. References and pins are not looked at, as they are in DropTile.
void CPeltaImage::DropPixels() {
    const std::size_t count = TileCount();
    orvel::RecursiveMutexLock managerLock(m_manager.Mutex());
    DeleteTiles(0);
    // The table keeps its room, so this allocates nothing.
    orvel::MutexLock tableLock(m_tableLock);
    m_tiles.resize(count, nullptr);
}

void CPeltaImage::DropTile(int column, int row) {
    std::uint64_t index = 0;
    // A position outside the table is ignored; the error made for it is owned here and must be
    // released.
    if (IPeltaError* outside = TileIndex(column, row, &index)) {
        outside->Release();
        return;
    }
    // The manager's lock first, as for a look-up: no user can take the tile meanwhile.
    orvel::RecursiveMutexLock managerLock(m_manager.Mutex());
    CPeltaTile* tile = nullptr;
    {
        orvel::MutexLock tableLock(m_tableLock);
        if (index >= m_tiles.size()) return;
        tile = m_tiles[index];
        // A tile still referenced or pinned stays in the table with its pixels.
        if (!tile || tile->references.load() != 0 || tile->pins.load() != 0) return;
        m_tiles[index] = nullptr;
    }
    tile->DeleteForgotten();
}

void CPeltaImage::ForgetTile(const CPeltaTile& tile) {
    orvel::MutexLock tableLock(m_tableLock);
    // A number of 0 wraps to the largest index and fails the bounds test. The pointer is compared
    // too, as the entry may be empty or hold another tile by now.
    const std::uint64_t index = tile.GetKey().number - 1;
    if (index < m_tiles.size() && m_tiles[index] == &tile) m_tiles[index] = nullptr;
}

std::size_t CPeltaImage::TileCount() const {
    // Takes the table's lock, so the methods here call it before taking that lock themselves.
    orvel::MutexLock tableLock(m_tableLock);
    return m_tiles.size();
}

PeltaRect CPeltaImage::TileRect(std::uint64_t number) const {
    if (m_side <= 0 || m_across <= 0 || number == 0) return {};
    const std::uint64_t index = number - 1;
    const int column = static_cast<int>(index % static_cast<std::uint64_t>(m_across));
    const int row = static_cast<int>(index / static_cast<std::uint64_t>(m_across));
    // With a width of 300, a height of 200 and side 128 the table is 3 by 2. Number 6 is column 2,
    // row 1: 256, 128, 384, 256, cut by the two tests below to a right edge of 300 and a bottom of
    // 200.
    const int rows = static_cast<int>(TileCount() / static_cast<std::size_t>(m_across));
    PeltaRect rect{column * m_side, row * m_side, column * m_side + m_side, row * m_side + m_side};
    if (column == m_across - 1) rect.right = m_width;
    if (row == rows - 1) rect.bottom = m_height;
    return rect;
}

int CPeltaImage::TileRowBytes() const {
    // Whole bytes for the full side, also for tiles cut by the image's edge: side 100 at 1 bit per
    // pixel gives 107 / 8 = 13.
    return static_cast<int>((static_cast<long long>(m_side) * GetBitsPerPixel(m_format) + 7) / 8);
}

IPeltaError* CPeltaImage::TileIndex(int column, int row, std::uint64_t* index) const {
    // Without a table there are no rows, so every position is refused. Otherwise column 2, row 1
    // in a table 3 across gives index 5.
    const long long rows = m_across > 0 ? static_cast<long long>(TileCount()) / m_across : 0;
    if (column < 0 || row < 0 || column >= m_across || row >= rows) {
        return Failure(kImageModule, kPeltaCodeBadArgument);
    }
    *index = static_cast<std::uint64_t>(row) * static_cast<std::uint64_t>(m_across) +
             static_cast<std::uint64_t>(column);
    return nullptr;
}

IPeltaError* CPeltaImage::KeyIndex(const PeltaTileKey& key, std::uint64_t* index) const {
    // Numbers start at 1, so the tile count itself is still valid; a key of another image is
    // refused.
    if (key.owner != this || key.number == 0 || key.number > TileCount()) {
        return Failure(kImageModule, kPeltaCodeBadArgument);
    }
    *index = key.number - 1;
    return nullptr;
}

IPeltaError* CPeltaImage::TileAt(std::uint64_t index, bool create, IPeltaTile** tile) const {
    *tile = nullptr;
    // The manager's lock first: an eviction (under it) cannot delete the tile between the
    // look-up and the new reference.
    orvel::RecursiveMutexLock managerLock(m_manager.Mutex());
    // Set only when a tile is made here; an existing one returns early and is not announced.
    CPeltaTile* made = nullptr;
    {
        orvel::MutexLock tableLock(m_tableLock);
        // Checked again under the lock, since the table may have shrunk after the caller worked
        // out the index.
        if (index >= m_tiles.size()) return Failure(kImageModule, kPeltaCodeBadArgument);
        if (CPeltaTile* existing = m_tiles[index]) {
            if (!existing->AddReference()) return Failure(kImageModule, kPeltaCodeBadArgument);
            *tile = existing;
            return nullptr;
        }
        // Success with a null tile: the caller has to test the pointer, not just the error.
        if (!create) return nullptr;
        auto* owner = const_cast<CPeltaImage*>(this);
        if (IPeltaError* failed = m_manager.CreateTile(*owner, {owner, index + 1}, &made)) {
            return Traced(kImageModule, failed);
        }
        // Entered before it is announced, so an observer that asks for this position finds the
        // same tile instead of making a second one.
        m_tiles[index] = made;
        *tile = made;
    }
    // Told without the table's lock, so that the observer may ask this image again.
    return Traced(kImageModule, m_manager.TileCreated(*made));
}

IPeltaError* CPeltaImage::FindTile(IPeltaTile** tile, int column, int row) const {
    if (!tile) return Failure(kImageModule, kPeltaCodeBadArgument);
    std::uint64_t index = 0;
    // For a find, a position outside is simply no tile: null and success, where GetTile returns
    // the error.
    if (IPeltaError* outside = TileIndex(column, row, &index)) {
        outside->Release();
        *tile = nullptr;
        return nullptr;
    }
    return TileAt(index, false, tile);
}

IPeltaError* CPeltaImage::FindTileByKey(IPeltaTile** tile, const PeltaTileKey& key) const {
    if (!tile) return Failure(kImageModule, kPeltaCodeBadArgument);
    std::uint64_t index = 0;
    if (IPeltaError* outside = KeyIndex(key, &index)) {
        outside->Release();
        *tile = nullptr;
        return nullptr;
    }
    return TileAt(index, false, tile);
}

IPeltaError* CPeltaImage::GetTile(IPeltaTile** tile, int column, int row) const {
    if (!tile) return Failure(kImageModule, kPeltaCodeBadArgument);
    std::uint64_t index = 0;
    // Returned before TileAt runs, so the caller's pointer is left as it was.
    if (IPeltaError* outside = TileIndex(column, row, &index)) return outside;
    return TileAt(index, true, tile);
}

IPeltaError* CPeltaImage::GetTileByKey(IPeltaTile** tile, const PeltaTileKey& key) const {
    if (!tile) return Failure(kImageModule, kPeltaCodeBadArgument);
    std::uint64_t index = 0;
    if (IPeltaError* outside = KeyIndex(key, &index)) return outside;
    return TileAt(index, true, tile);
}

IPeltaError* CPeltaImage::LockTileAt(std::uint64_t index, void** data, void** extra) const {
    if (data) *data = nullptr;
    if (extra) *extra = nullptr;
    IPeltaTile* tile = nullptr;
    IPeltaError* result = TileAt(index, true, &tile);
    // The tile is tested rather than the result, because TileAt can return both a tile and an
    // error when only the announcement failed.
    if (!tile) return result;
    // Other formats pass null, so the caller's extra pointer keeps the null set above.
    AppendTrace(&result, kImageModule,
                tile->LockData(data, m_format == kFormatWithTrailer ? extra : nullptr));
    tile->Release();  // the pin stays
    return result;
}

IPeltaError* CPeltaImage::UnlockTileAt(std::uint64_t index) const {
    IPeltaTile* tile = nullptr;
    // Looked up without creating, so an unlock never makes a tile.
    IPeltaError* result = TileAt(index, false, &tile);
    if (!tile) return result;  // a tile that does not exist holds no pin
    AppendTrace(&result, kImageModule, tile->UnlockData());
    tile->Release();
    return result;
}

IPeltaError* CPeltaImage::LockTileData(void** data, int column, int row, void** extra) const {
    std::uint64_t index = 0;
    if (IPeltaError* outside = TileIndex(column, row, &index)) return outside;
    return LockTileAt(index, data, extra);
}

IPeltaError* CPeltaImage::LockTileDataByKey(void** data, const PeltaTileKey& key, void** extra) const {
    std::uint64_t index = 0;
    if (IPeltaError* outside = KeyIndex(key, &index)) return outside;
    return LockTileAt(index, data, extra);
}

IPeltaError* CPeltaImage::UnlockTileData(int column, int row) const {
    std::uint64_t index = 0;
    if (IPeltaError* outside = TileIndex(column, row, &index)) return outside;
    return UnlockTileAt(index);
}

IPeltaError* CPeltaImage::UnlockTileDataByKey(const PeltaTileKey& key) const {
    std::uint64_t index = 0;
    if (IPeltaError* outside = KeyIndex(key, &index)) return outside;
    return UnlockTileAt(index);
}

// ---- reading ----

IPeltaError* CPeltaImage::BeginRead(PeltaReadIterator* iterator, const PeltaRect& rect) const {
    if (!iterator) return Failure(kImageModule, kPeltaCodeBadArgument);
    *iterator = {};
    const PeltaRect clipped{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, m_width),
                            std::min(rect.bottom, m_height)};
    // An empty rectangle, one outside the image or an image without a format is no error: the
    // iterator stays cleared and the call succeeds.
    if (clipped.right <= clipped.left || clipped.bottom <= clipped.top || m_format == 0 || m_side <= 0) {
        return nullptr;
    }
    iterator->source = this;
    iterator->rect = rect;
    // With side 128, a clipped left of 130 and right of 290 give first column 1 and (290 + 127) /
    // 128 - 1 = 2 columns.
    iterator->firstColumn = static_cast<std::uint32_t>(clipped.left / m_side);
    iterator->firstRow = static_cast<std::uint32_t>(clipped.top / m_side);
    iterator->columns =
        static_cast<std::uint32_t>((clipped.right + m_side - 1) / m_side) - iterator->firstColumn;
    iterator->rows = static_cast<std::uint32_t>((clipped.bottom + m_side - 1) / m_side) - iterator->firstRow;
    return nullptr;
}

namespace {

// The table index of tile (column, row) of a read, or false when the read has no such tile.
bool ReadIndex(const PeltaReadIterator& iterator, const IPeltaDataSource* source, int column, int row,
               int across, std::uint64_t* index) {
    // Column and row count from the read's first tile, not the image's. With first column 1, first
    // row 0 and 3 tiles across, tile (1, 1) of the read is index 1 * 3 + 1 + 1 = 5.
    if (iterator.source != source || column < 0 || row < 0 ||
        static_cast<std::uint32_t>(column) >= iterator.columns ||
        static_cast<std::uint32_t>(row) >= iterator.rows) {
        return false;
    }
    *index = (std::uint64_t{iterator.firstRow} + static_cast<std::uint64_t>(row)) *
                 static_cast<std::uint64_t>(across) +
             iterator.firstColumn + static_cast<std::uint64_t>(column);
    return true;
}

}  // namespace

IPeltaError* CPeltaImage::ReadTile(void** data, PeltaRect* tileRect, PeltaRect* clipRect, int* rowBytes,
                                   const PeltaReadIterator& iterator, int column, int row,
                                   void** extra) const {
    std::uint64_t index = 0;
    if (!ReadIndex(iterator, this, column, row, m_across, &index))
        return Failure(kImageModule, kPeltaCodeBadArgument);
    // Leaves a pin on the tile, so each successful call needs its EndReadTile; the data pointer is
    // meant for use between the two.
    if (IPeltaError* failed = LockTileAt(index, data, extra)) return failed;
    const PeltaRect tile = TileRect(index + 1);
    if (rowBytes) *rowBytes = TileRowBytes();
    if (tileRect) *tileRect = tile;
    // The iterator holds the rectangle as requested, unclipped; the tile's own rectangle already
    // ends at the image's edge, so this overlap does too.
    if (clipRect) {
        *clipRect = {std::max(iterator.rect.left, tile.left), std::max(iterator.rect.top, tile.top),
                     std::min(iterator.rect.right, tile.right), std::min(iterator.rect.bottom, tile.bottom)};
    }
    return nullptr;
}

IPeltaError* CPeltaImage::EndReadTile(const PeltaReadIterator& iterator, int column, int row) const {
    std::uint64_t index = 0;
    if (!ReadIndex(iterator, this, column, row, m_across, &index))
        return Failure(kImageModule, kPeltaCodeBadArgument);
    IPeltaTile* tile = nullptr;
    IPeltaError* result = TileAt(index, false, &tile);
    if (!tile) return result;
    // A failed unlock is discarded here, while UnlockTileAt reports it.
    Drop(tile->UnlockData());
    tile->Release();
    return result;
}

IPeltaError* CPeltaImage::GetData(void* buffer, int rowBytes, const PeltaRect& rect) const {
    // The qualified name picks the base class's version; a plain call would come back to this
    // method without end.
    return Traced(kImageModule, IPeltaDataSource::GetData(buffer, rowBytes, rect));
}

IPeltaError* CPeltaImage::ReadData(void* buffer, int rowBytes, const PeltaRect& rect) const {
    // Goes through GetData, so a failure is traced by both methods.
    return Traced(kImageModule, GetData(buffer, rowBytes, rect));
}

int CPeltaImage::GetRectDataSize(int width, int height, int* rowBytes) const {
    return GetDataSize(width, height, rowBytes);
}

}  // namespace pelta
