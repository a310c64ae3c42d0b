/*
 * Places pixels of the known formats in tile rows and works out how large a square tile fits a
 * block. A format is first mapped to a layout, which decides whether a pixel is a bit field inside
 * a byte or a run of whole bytes or words. Single reads and writes go through that layout, while
 * the packed runs take the bit width directly and share the same shift and mask. Nothing here
 * checks x or count against the row's length, so callers must stay inside it.
 */
#include "PeltaPixelCodec.h"

#include <Pelta/IPeltaDataSource.h>

#include <cmath>
#include <cstring>

namespace pelta {
namespace {

enum class Layout { kNone, kPacked, kByte, kThreeBytes, kFourBytes, kWord, kThreeWords };

Layout LayoutOf(int format) {
    switch (format) {
        case 0x01020001:
        case 0x01020100:
        case 0x02020100:
        case 0x04020100:
            return Layout::kPacked;
        case 0x08020001:
        case 0x08020100:
            return Layout::kByte;
        case 0x08060201:
        case 0x08060203:
        case 0x08060204:
            return Layout::kThreeBytes;
        case 0x08080202:
        case 0x08080206:
            return Layout::kFourBytes;
        case 0x10020001:
        case 0x10020401:
        case 0x10020402:
        case 0x10020403:
            return Layout::kWord;
        case 0x10060201:
        case 0x10060203:
        case 0x10060204:
        case 0x10060205:
            return Layout::kThreeWords;
        default:
            return Layout::kNone;
    }
}

// Distance of pixel x from the low end of its byte, with the first pixel in the highest bits. At 2
// bits, x = 2 gives 8 - 2 - 4 = 2. It holds for widths that divide 8, where no pixel crosses a
// byte.
int ShiftOf(int x, int bits) { return 8 - bits - (x * bits) % 8; }

std::uint8_t MaskOf(int bits) { return static_cast<std::uint8_t>((1u << bits) - 1); }

}  // namespace

int TileSideFor(int format, int blockSize) {
    const long long bits = IPeltaDataSource::GetBitsPerPixel(format);
    // The trailer is taken off first, so that the pixels never reach into it.
    const long long usable = static_cast<long long>(blockSize) - (format == kFormatWithTrailer ? 4 : 0);
    if (bits <= 0 || usable <= 0) return 0;
    // The root is only a first guess, since rows are rounded up to whole bytes. With 13 usable
    // bytes at 1 bit it gives 10, but 10 rows of 2 bytes need 20; the loop goes down to 8, where 8
    // rows of 1 byte fit.
    long long side = static_cast<long long>(std::sqrt(static_cast<double>(usable * 8 / bits)));
    while (side > 0 && (side * bits + 7) / 8 * side > usable) --side;
    return static_cast<int>(side);
}

void ReadPixel(const std::uint8_t* row, int x, int format, PeltaPixel* pixel) {
    // Set for any format, even one without a layout, whose value is then left as it was.
    pixel->format = format;
    const int bits = IPeltaDataSource::GetBitsPerPixel(format);
    // The product is widened before the division so that a large x cannot overflow int. At 2 bits,
    // x = 5 lands in byte 10 / 8 = 1.
    const std::uint8_t* at = row + static_cast<long long>(x) * bits / 8;
    switch (LayoutOf(format)) {
        case Layout::kPacked:
            pixel->value.bytes[0] = static_cast<std::uint8_t>((*at >> ShiftOf(x, bits)) & MaskOf(bits));
            break;
        case Layout::kByte:
            pixel->value.bytes[0] = at[0];
            break;
        case Layout::kThreeBytes:
            std::memcpy(pixel->value.bytes, at, 3);
            break;
        case Layout::kFourBytes:
            std::memcpy(pixel->value.bytes, at, 4);
            break;
        case Layout::kWord:
            // Words are copied in the order they have in the row, without a byte swap; memcpy also
            // works where the row address is not aligned for words.
            std::memcpy(pixel->value.words, at, 2);
            break;
        case Layout::kThreeWords:
            std::memcpy(pixel->value.words, at, 6);
            break;
        case Layout::kNone:
            break;
    }
}

void WritePixel(std::uint8_t* row, int x, int format, const PeltaPixel& pixel) {
    const int bits = IPeltaDataSource::GetBitsPerPixel(format);
    std::uint8_t* at = row + static_cast<long long>(x) * bits / 8;
    switch (LayoutOf(format)) {
        // Only the pixel's own bits change. At 4 bits, writing 0xB to x = 1 uses shift 0 and mask
        // 0x0F, so a byte 0x5A becomes 0x5B.
        case Layout::kPacked: {
            const int shift = ShiftOf(x, bits);
            const std::uint8_t mask = static_cast<std::uint8_t>(MaskOf(bits) << shift);
            const std::uint8_t value =
                static_cast<std::uint8_t>((pixel.value.bytes[0] & MaskOf(bits)) << shift);
            *at = static_cast<std::uint8_t>((*at & ~mask) | value);
            break;
        }
        case Layout::kByte:
            at[0] = pixel.value.bytes[0];
            break;
        case Layout::kThreeBytes:
            std::memcpy(at, pixel.value.bytes, 3);
            break;
        case Layout::kFourBytes:
            std::memcpy(at, pixel.value.bytes, 4);
            break;
        case Layout::kWord:
            std::memcpy(at, pixel.value.words, 2);
            break;
        case Layout::kThreeWords:
            std::memcpy(at, pixel.value.words, 6);
            break;
        case Layout::kNone:
            break;
    }
}

// At 2 bits the byte 0xB4 holds 2, 3, 1, 0; first = 1 and count = 2 give 3 and 1.
void UnpackPixels(const std::uint8_t* row, int first, int count, int bitsPerPixel, std::uint8_t* out) {
    for (int i = 0; i < count; ++i) {
        const int x = first + i;
        const std::uint8_t byte = row[static_cast<long long>(x) * bitsPerPixel / 8];
        out[i] = static_cast<std::uint8_t>((byte >> ShiftOf(x, bitsPerPixel)) & MaskOf(bitsPerPixel));
    }
}

// Reads and rewrites the byte for each pixel, so neighbours outside the run survive. Input bits
// above the pixel width are masked off. At 2 bits, storing 3 and 1 from first = 1 turns 0x00 into
// 0x34.
void PackPixels(const std::uint8_t* in, int first, int count, int bitsPerPixel, std::uint8_t* row) {
    for (int i = 0; i < count; ++i) {
        const int x = first + i;
        std::uint8_t& byte = row[static_cast<long long>(x) * bitsPerPixel / 8];
        const int shift = ShiftOf(x, bitsPerPixel);
        const std::uint8_t mask = static_cast<std::uint8_t>(MaskOf(bitsPerPixel) << shift);
        byte = static_cast<std::uint8_t>((byte & ~mask) | ((in[i] & MaskOf(bitsPerPixel)) << shift));
    }
}

}  // namespace pelta
