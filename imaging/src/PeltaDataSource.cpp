// The data source base: default connection hooks and the pixel reading every source shares.
#include "PeltaChains.h"
#include "PeltaPixelCodec.h"

#include <Pelta/IPeltaConnections.h>
#include <Pelta/IPeltaDataSource.h>

#include <climits>
#include <cstring>

using pelta::AppendTrace;
using pelta::Failure;
using pelta::kSourceModule;
using pelta::Traced;

// Gives sources their default connection hooks and builds shared reading on the virtual tile
// calls. GetData walks the tiles under a rectangle with BeginRead, ReadTile and EndReadTile, while
// GetPixel locks the single tile that holds the pixel. GetBitsPerPixel underlies the size
// arithmetic, and the caller's buffer uses at least one whole byte per pixel even where tiles pack
// several into a byte. Errors travel up as traced IPeltaError pointers, with null for success.
IPeltaError* IPeltaDataSource::PeltaAddDataDestinationCheck(IPeltaDataSource**,
                                                            IPeltaDataDestination*) const {
    return nullptr;
}
IPeltaError* IPeltaDataSource::PeltaRemoveDataDestinationCheck(IPeltaDataDestination*) const {
    return nullptr;
}
IPeltaError* IPeltaDataSource::PeltaAddedDataDestination(IPeltaDataDestination*) { return nullptr; }
IPeltaError* IPeltaDataSource::PeltaRemovedDataDestination(IPeltaDataDestination*) { return nullptr; }

// The derived parts are already destroyed here, so a virtual call reaching this object while it is
// being forgotten no longer finds their overrides.
IPeltaDataSource::~IPeltaDataSource() { pelta::Drop(PeltaForgetDataSource(this)); }

int IPeltaDataSource::GetBitsPerPixel(int format) {
    const auto word = static_cast<unsigned int>(format);
    // With bit 16 set, the low 16 bits count bytes: 0x10003 gives 3 * 8 = 24. Otherwise the top
    // byte is multiplied by bits 17 to 23: 0x08080206 gives 8 * 4 = 32.
    if (word & 0x10000u) return static_cast<int>((word & 0xFFFFu) * 8);
    return static_cast<int>(((word >> 24) & 0xFFu) * ((word >> 17) & 0x7Fu));
}

IPeltaError* IPeltaDataSource::GetSize(int* width, int* height) const {
    if (IPeltaError* failed = GetWidth(width)) return Traced(kSourceModule, failed);
    return Traced(kSourceModule, GetHeight(height));
}

IPeltaError* IPeltaDataSource::GetTransform(bool* flag, double* value) const {
    if (IPeltaError* failed = GetTransformFlag(flag)) return Traced(kSourceModule, failed);
    return Traced(kSourceModule, GetTransformValue(value));
}

IPeltaError* IPeltaDataSource::GetRowBytes(int* rowBytes) const {
    int side = 0;
    int format = 0;
    if (IPeltaError* failed = GetTileSize(&side)) return Traced(kSourceModule, failed);
    if (IPeltaError* failed = GetFormat(&format)) return Traced(kSourceModule, failed);
    // The stride of a full tile row, with pixels packed and the total rounded up to a byte: a side
    // of 10 at 1 bit gives (10 + 7) / 8 = 2.
    if (rowBytes)
        *rowBytes = static_cast<int>((static_cast<long long>(side) * GetBitsPerPixel(format) + 7) / 8);
    return nullptr;
}

int IPeltaDataSource::GetDataSize(int width, int height, int* rowBytes) const {
    int format = 0;
    if (IPeltaError* failed = GetFormat(&format)) {
        // The int result cannot carry the error, so it is released here and the caller sees 0.
        failed->Release();
        return 0;
    }
    if (width < 0 || height < 0) return 0;
    // Rounds up per pixel, not per row, to match the layout GetData writes: 10 pixels at 1 bit
    // take 10 bytes here, against 2 in a packed tile row.
    const long long rowSize = static_cast<long long>(width) * ((GetBitsPerPixel(format) + 7) / 8);
    const long long size = rowSize * height;
    if (rowSize > INT_MAX || size > INT_MAX) return 0;  // does not fit the 32-bit answer
    if (rowBytes) *rowBytes = static_cast<int>(rowSize);
    return static_cast<int>(size);
}

IPeltaError* IPeltaDataSource::GetData(void* buffer, int rowBytes, const PeltaRect& rect) const {
    // An empty rectangle succeeds before the other arguments are looked at, even with a null
    // buffer.
    if (rect.right == rect.left || rect.bottom == rect.top) return nullptr;
    int width = 0;
    int height = 0;
    int format = 0;
    if (IPeltaError* failed = GetSize(&width, &height)) return Traced(kSourceModule, failed);
    if (IPeltaError* failed = GetFormat(&format)) return Traced(kSourceModule, failed);
    const int bits = GetBitsPerPixel(format);
    const long long bytesPerPixel = (bits + 7) / 8;  // one byte per pixel below 8 bits
    const bool inside = rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
                        rect.right <= width && rect.bottom <= height;
    // rowBytes may be larger than the row needs; the extra bytes at the end of each row are left
    // untouched.
    if (!buffer || !inside || rowBytes < static_cast<long long>(rect.right - rect.left) * bytesPerPixel) {
        return Failure(kSourceModule, kPeltaCodeBadArgument);
    }
    PeltaReadIterator iterator{};
    IPeltaError* result = Traced(kSourceModule, BeginRead(&iterator, rect));
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (int row = 0; !result && row < static_cast<int>(iterator.rows); ++row) {
        for (int column = 0; !result && column < static_cast<int>(iterator.columns); ++column) {
            void* tileData = nullptr;
            PeltaRect tileRect{};
            PeltaRect clip{};
            int stride = 0;
            if (IPeltaError* failed =
                    ReadTile(&tileData, &tileRect, &clip, &stride, iterator, column, row, nullptr)) {
                // A tile that failed to open must not be closed, so the break skips EndReadTile;
                // the outer loop then stops on result.
                AppendTrace(&result, kSourceModule, failed);
                break;
            }
            // The tile's own row bytes, also for 0x08080206, whose cut tiles keep the full stride.
            const int clipWidth = clip.right - clip.left;
            for (int y = clip.top; y < clip.bottom; ++y) {
                // The clip is in image coordinates, so each side subtracts its own origin. With
                // rect.left 100, clip.left and tileRect.left 128 and 4 bytes per pixel, reading
                // starts at byte 0 of the tile row and writing at byte 112 of the output row.
                const auto* from = static_cast<const std::uint8_t*>(tileData) +
                                   static_cast<long long>(y - tileRect.top) * stride;
                std::uint8_t* to = out + static_cast<long long>(y - rect.top) * rowBytes +
                                   static_cast<long long>(clip.left - rect.left) * bytesPerPixel;
                if (bits % 8 == 0) {
                    std::memcpy(to, from + static_cast<long long>(clip.left - tileRect.left) * bytesPerPixel,
                                static_cast<std::size_t>(clipWidth * bytesPerPixel));
                } else if (bits == 1 || bits == 2 || bits == 4) {
                    // Spreads the packed pixels out to one byte each, which is why the output
                    // offset uses bytesPerPixel and not bits.
                    pelta::UnpackPixels(from, clip.left - tileRect.left, clipWidth, bits, to);
                }
            }
            AppendTrace(&result, kSourceModule, EndReadTile(iterator, column, row));
        }
    }
    return result;
}

IPeltaError* IPeltaDataSource::GetPixel(PeltaPixel* pixel, int x, int y) const {
    int side = 0;
    int format = 0;
    int rowBytes = 0;
    int width = 0;
    int height = 0;
    if (IPeltaError* failed = GetTileSize(&side)) return Traced(kSourceModule, failed);
    if (IPeltaError* failed = GetFormat(&format)) return Traced(kSourceModule, failed);
    if (IPeltaError* failed = GetRowBytes(&rowBytes)) return Traced(kSourceModule, failed);
    if (IPeltaError* failed = GetSize(&width, &height)) return Traced(kSourceModule, failed);
    // The side test also guards the divisions below against zero.
    if (!pixel || side <= 0 || x < 0 || y < 0 || x >= width || y >= height) {
        return Failure(kSourceModule, kPeltaCodeBadArgument);
    }
    void* data = nullptr;
    if (IPeltaError* failed = LockTileData(&data, x / side, y / side, nullptr))
        return Traced(kSourceModule, failed);
    // With a side of 128, the pixel at x 300, y 130 lies in tile column 2, row 1, at pixel 44 of
    // row 2 in that tile. The pixel is read before the unlock, while data is still held.
    const auto* row = static_cast<const std::uint8_t*>(data) + static_cast<long long>(y % side) * rowBytes;
    pelta::ReadPixel(row, x % side, format, pixel);
    return Traced(kSourceModule, UnlockTileData(x / side, y / side));
}
