// What the host is told about a file of each PTP object format.
#include <algorithm>

#include "CPTPHandler.h"

namespace kavrel {

uint32_t FormatToFileType(uint16_t format) {
    switch (format) {
        case 0x3007:
            return ICAFourCC("AIFF");
        case 0x3008:
            return ICAFourCC("WAV ");
        case 0x3009:
            return ICAFourCC("MP3 ");
        case 0x300A:
            return ICAFourCC("AVI ");
        case 0x300B:
            return ICAFourCC("MPEG");
        case 0x300D:
            return ICAFourCC("MooV");
        case 0x3801:
        case 0x3808:
            return ICAFourCC("JPEG");
        case 0x3802:
        case 0x380D:
        case 0x380E:
            return ICAFourCC("TIFF");
        case 0x3803:
            return ICAFourCC("FPX ");
        case 0x3804:
            return ICAFourCC("BMP ");
        case 0x3805:
            return ICAFourCC("CIFF");
        case 0x3807:
            return ICAFourCC("GIF ");
        case 0x3809:
            return ICAFourCC("PCD ");
        case 0x380A:
            return ICAFourCC("PICT");
        case 0x380B:
            return ICAFourCC("PNG ");
        case 0x380F:
            return ICAFourCC("JP2 ");
        case 0x3810:
            return ICAFourCC("JPX ");
        default:
            return ICAFourCC("????");
    }
}

// The result holds the kind, the thumbnail size to announce and the thumbnail flag. Images
// announce a size even if the camera has no thumbnail of its own; movies do so only when it has
// one.
FileKind FileKindOf(uint16_t format, uint32_t cameraThumbnailSize) {
    const uint32_t hasThumbnail = cameraThumbnailSize != 0 ? 2 : 0;
    if (format == 0x3000 || (format >= 0x3002 && format <= 0x3006)) return {kICAFileOther, 0, 0};
    if (format >= 0x3007 && format <= 0x3009) return {kICAFileAudio, 0, 0};
    if (format == 0x300A || format == 0x300B || format == 0x300D)
        return {kICAFileMovie, hasThumbnail ? kImageThumbnailSize : 0, hasThumbnail};
    // Tests three bits rather than the whole high byte, so 0x3801 matches and so does 0xB801. The
    // 0x30xx formats lack the 0x0800 bit and fall through.
    if ((format & 0x3800) == 0x3800) return {kICAFileImage, kImageThumbnailSize, hasThumbnail};
    return {kICAFileOther, 0, 0};
}

// Accepts the formats whose high byte is exactly 0x38, plus the same three movie formats as
// FileKindOf.
bool ServesThumbnail(uint16_t format) {
    return (format >> 8) == 0x38 || format == 0x300A || format == 0x300B || format == 0x300D;
}

// Fits the rectangle into 128 by 128, keeping its proportions and moving its origin to 0,0. 640 by
// 480 becomes 128 by 96; 100 by 50 stays as it is, since nothing is enlarged. Fractions are cut
// off, so a very thin side can become 0.
ThumbnailRect ScaleThumbnailRect(ThumbnailRect rect) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    ThumbnailRect scaled{0, 0, 0, 0};
    // Empty or inverted rectangles give all zeros, which also keeps the divisions below from
    // dividing by zero.
    if (width <= 0 || height <= 0) return scaled;
    if (width > height) {
        const int newWidth = std::min(width, 128);
        scaled.right = int16_t(newWidth);
        scaled.bottom = int16_t(height * (double(newWidth) / width));
    } else {
        const int newHeight = std::min(height, 128);
        scaled.bottom = int16_t(newHeight);
        scaled.right = int16_t(width * (double(newHeight) / height));
    }
    return scaled;
}

}  // namespace kavrel
