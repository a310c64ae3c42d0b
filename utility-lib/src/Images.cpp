/*
 * Decodes PNG and JPEG data from memory into a CGImage of four bytes per pixel in RGBA order, rows
 * packed without padding. Both decoders read the header first and check the size with SizeAllowed
 * before they allocate the pixels, and both return nothing on failure. The JPEG side replaces
 * libjpeg's error handlers, because the default one ends the process.
 */
#include <csetjmp>
#include <cstddef>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <png.h>

#include "Borrin/CFBundle.h"

namespace borrin {

namespace {

bool SizeAllowed(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide;
}

// The manager must stay the first member: libjpeg hands back only a pointer to it, and JumpOut
// casts that to the whole structure.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void JumpOut(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void Quiet(j_common_ptr) {}

}  // namespace

std::optional<CGImage> DecodePngImage(const orvel::Data& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    if (!SizeAllowed(image.width, image.height)) {
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    // PNG_IMAGE_SIZE depends on the format set just above; with RGBA a 2 by 3 image takes 24
    // bytes. The row stride of 0 passed below means rows without gaps, which matches this size.
    CGImage result{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, result.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return result;
}

std::optional<CGImage> DecodeJpegImage(const orvel::Data& bytes) {
    if (bytes.empty()) return std::nullopt;
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JumpOut;
    error.manager.output_message = Quiet;
    // Everything the decoder allocates is its own (freed by jpeg_destroy_decompress); the result
    // is made only after the last point a jump can come from.
    std::vector<std::uint8_t> rows;
    std::uint32_t width = 0, height = 0;
    // This has to precede the first decoder call, since even jpeg_create_decompress can report an
    // error through JumpOut.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (!SizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    // jpeg_read_header fills in a default color space, so this must come after it, and before
    // jpeg_start_decompress, which acts on it.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    width = info.output_width;
    height = info.output_height;
    rows.resize(std::size_t{width} * height * 4);
    while (info.output_scanline < info.output_height) {
        // Widening to size_t keeps the product from overflowing 32 bits. At a width of 10,
        // scanline 3 starts at byte 120; the decoder advances output_scanline itself.
        JSAMPROW row = rows.data() + std::size_t{info.output_scanline} * width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return CGImage{width, height, std::move(rows)};
}

}  // namespace borrin
