// Writing pixels into an image: one at a time, or a rectangle from a buffer.
#include "PeltaChains.h"
#include "PeltaImage.h"
#include "PeltaPixelCodec.h"

#include <Pelta/IPeltaConnections.h>
#include <Pelta/IPeltaTile.h>

#include <cstring>

namespace pelta {
namespace {

// Copies a caller's pixels into an image's tiles, as one pixel or a rectangle. A rectangle is
// split along tile borders: BeginRead finds the tiles it touches, ReadTile gives each one's memory
// and the clipped part to fill, and EndReadTile follows once that part is copied. Written tiles
// are marked stale, and a rectangle written without an error ends in one data notification, which
// SetPixel does not send.
bool PackedWidth(int bits) { return bits == 1 || bits == 2 || bits == 4; }

}  // namespace

bool CPeltaImage::Inside(const PeltaRect& rect) const {
    return rect.left >= 0 && rect.top >= 0 && rect.left <= rect.right && rect.top <= rect.bottom &&
           rect.right <= m_width && rect.bottom <= m_height;
}

// With a side of 256, x = 300 falls in tile column 1, at pixel 44 of its row. Checking m_side
// first keeps the divisions below from dividing by zero.
IPeltaError* CPeltaImage::SetPixel(const PeltaPixel* pixel, int x, int y) {
    if (!pixel || x < 0 || y < 0 || x >= m_width || y >= m_height || m_side <= 0) {
        return Failure(kImageModule, kPeltaCodeBadArgument);
    }
    const int rowBytes = TileRowBytes();
    IPeltaTile* tile = nullptr;
    if (IPeltaError* failed = GetTile(&tile, x / m_side, y / m_side)) return failed;
    void* data = nullptr;
    if (IPeltaError* failed = tile->LockData(&data, nullptr)) {
        // GetTile handed over a reference, which has to go back on this path too.
        tile->Release();
        return Traced(kImageModule, failed);
    }
    auto* row = static_cast<std::uint8_t*>(data) + static_cast<long long>(y % m_side) * rowBytes;
    WritePixel(row, x % m_side, m_format, *pixel);
    tile->SetStale(true);
    Drop(tile->UnlockData());
    tile->Release();
    return nullptr;
}

IPeltaError* CPeltaImage::WriteData(const void* data, int rowBytes, const PeltaRect* rect) {
    return WriteDataWithTransform(data, rowBytes, m_transformFlag, rect, m_transformValue);
}

IPeltaError* CPeltaImage::WriteDataWithTransform(const void* data, int rowBytes, bool, const PeltaRect* rect,
                                                 double) {
    if (!rect || rect->right < rect->left || rect->bottom < rect->top)
        return Failure(kImageModule, kPeltaCodeBadArgument);
    // An empty rectangle succeeds before data, bounds or rowBytes are checked, and sends no
    // notification.
    if (rect->right == rect->left || rect->bottom == rect->top) return nullptr;
    const int bits = GetBitsPerPixel(m_format);
    const long long bytesPerPixel = (bits + 7) / 8;  // one byte per pixel below 8 bits
    // Ten pixels need 30 source bytes at 24 bits, but 10 at 4 bits.
    const long long rowSize = static_cast<long long>(rect->right - rect->left) * bytesPerPixel;
    if (!data || !Inside(*rect) || rowBytes < rowSize) return Failure(kImageModule, kPeltaCodeBadArgument);
    PeltaReadIterator iterator{};
    IPeltaError* result = Traced(kImageModule, BeginRead(&iterator, *rect));
    const auto* source = static_cast<const std::uint8_t*>(data);
    for (int row = 0; !result && row < static_cast<int>(iterator.rows); ++row) {
        for (int column = 0; !result && column < static_cast<int>(iterator.columns); ++column) {
            void* tileData = nullptr;
            PeltaRect tileRect{};
            PeltaRect clip{};
            int tileRowBytes = 0;
            if (IPeltaError* failed =
                    ReadTile(&tileData, &tileRect, &clip, &tileRowBytes, iterator, column, row, nullptr)) {
                AppendTrace(&result, kImageModule, failed);
                break;
            }
            IPeltaTile* tile = nullptr;
            // The loop counts from the rectangle's first tile, FindTile from the image's:
            // firstColumn 2 and column 1 mean tile column 3.
            Drop(FindTile(&tile, static_cast<int>(iterator.firstColumn) + column,
                          static_cast<int>(iterator.firstRow) + row));
            if (tile) {
                tile->SetStale(true);
                tile->Release();
            }
            const int clipWidth = clip.right - clip.left;
            for (int y = clip.top; y < clip.bottom; ++y) {
                // Clip and tile rectangles are in image coordinates. With rect->left = 250 and
                // tiles 256 wide, the second tile's clip starts at 256: 6 pixels into the source
                // row, at offset 0 in the tile.
                const std::uint8_t* from = source + static_cast<long long>(y - rect->top) * rowBytes +
                                           static_cast<long long>(clip.left - rect->left) * bytesPerPixel;
                auto* to = static_cast<std::uint8_t*>(tileData) +
                           static_cast<long long>(y - tileRect.top) * tileRowBytes;
                if (bits % 8 == 0) {
                    std::memcpy(to + static_cast<long long>(clip.left - tileRect.left) * bytesPerPixel, from,
                                static_cast<std::size_t>(clipWidth * bytesPerPixel));
                } else if (PackedWidth(bits)) {
                    // The target stays at the row's start because a packed pixel can begin inside
                    // a byte: at 4 bits, two pixels share each one.
                    PackPixels(from, clip.left - tileRect.left, clipWidth, bits, to);
                }
            }
            Drop(EndReadTile(iterator, column, row));
        }
    }
    if (!result)
        AppendTrace(&result, kImageModule,
                    PeltaSendDataNotification(this, kPeltaDataWritten, const_cast<PeltaRect*>(rect)));
    return result;
}

}  // namespace pelta
