// The Copy filter's tile: the source's pixels under a destination tile, copied bit-exact
// with each side's own row bytes.
#include "PeltaChains.h"
#include "PeltaCopyFilter.h"
#include "PeltaPixelCodec.h"

#include <Pelta/IPeltaTile.h>

#include <algorithm>
#include <cstring>

namespace pelta {
namespace {

bool Contains(const PeltaRect& outer, const PeltaRect& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom && inner.left <= inner.right && inner.top <= inner.bottom;
}

// Bytes that a row holds up to the right edge of `clip`, counted from `rect`'s left.
long long RowSpan(const PeltaRect& rect, const PeltaRect& clip, int bits) {
    return (static_cast<long long>(clip.right - rect.left) * bits + 7) / 8;
}

// One row of `width` pixels from pixel `fromFirst` of `from` to pixel `toFirst` of `to`.
void CopyRow(const std::uint8_t* from, int fromFirst, std::uint8_t* to, int toFirst, int width, int bits) {
    if (bits % 8 == 0) {
        const long long bytes = bits / 8;
        std::memcpy(to + toFirst * bytes, from + fromFirst * bytes, static_cast<std::size_t>(width * bytes));
        return;
    }
    // Narrower than a byte: through a pixel a byte, in pieces of a small buffer.
    std::uint8_t pixels[256];
    for (int done = 0; done < width;) {
        const int piece = std::min(width - done, static_cast<int>(sizeof pixels));
        UnpackPixels(from, fromFirst + done, piece, bits, pixels);
        PackPixels(pixels, toFirst + done, piece, bits, to);
        done += piece;
    }
}

}  // namespace

IPeltaError* CFltCopy::ProcessTile(IPeltaTile* tile, IPeltaDataSource** sources, int count, int) {
    if (!tile || !sources || count < 1 || !sources[0]) return Failure(kFilterModule, kPeltaCodeBadArgument);
    const IPeltaDataSource* source = sources[0];
    PeltaRect rect{};
    tile->GetRect(&rect);
    const int tileRowBytes = tile->GetRowBytes();
    int format = 0;
    if (IPeltaError* failed = source->GetFormat(&format)) return Traced(kFilterModule, failed);
    const int bits = GetBitsPerPixel(format);
    const bool copyable = bits % 8 == 0 || bits == 1 || bits == 2 || bits == 4;
    if (bits <= 0 || !copyable || RowSpan(rect, rect, bits) > tileRowBytes)
        return Failure(kFilterModule, kPeltaCodeBadArgument);
    void* data = nullptr;
    if (IPeltaError* failed = tile->LockData(&data, nullptr)) return Traced(kFilterModule, failed);
    // The tile's pixels change: a swap copy it may have is no longer current.
    tile->SetStale(true);
    PeltaReadIterator iterator{};
    IPeltaError* result = Traced(kFilterModule, source->BeginRead(&iterator, rect));
    for (int row = static_cast<int>(iterator.rows) - 1; !result && row >= 0; --row) {
        for (int column = static_cast<int>(iterator.columns) - 1; !result && column >= 0; --column) {
            void* sourceData = nullptr;
            PeltaRect sourceRect{};
            PeltaRect clip{};
            int sourceRowBytes = 0;
            if (IPeltaError* failed = source->ReadTile(&sourceData, &sourceRect, &clip, &sourceRowBytes,
                                                       iterator, column, row, nullptr)) {
                AppendTrace(&result, kFilterModule, failed);
                break;
            }
            // A clip outside either tile, or rows too short for it, would be read or written
            // past a tile's memory.
            if (!sourceData || !Contains(rect, clip) || !Contains(sourceRect, clip) ||
                RowSpan(sourceRect, clip, bits) > sourceRowBytes) {
                AppendCode(&result, kFilterModule, kPeltaCodeBadArgument);
            } else {
                for (int y = clip.top; y < clip.bottom; ++y) {
                    CopyRow(static_cast<const std::uint8_t*>(sourceData) +
                                static_cast<long long>(y - sourceRect.top) * sourceRowBytes,
                            clip.left - sourceRect.left,
                            static_cast<std::uint8_t*>(data) +
                                static_cast<long long>(y - rect.top) * tileRowBytes,
                            clip.left - rect.left, clip.right - clip.left, bits);
                }
            }
            AppendTrace(&result, kFilterModule, source->EndReadTile(iterator, column, row));
        }
    }
    AppendTrace(&result, kFilterModule, tile->UnlockData());
    return result;
}

}  // namespace pelta
