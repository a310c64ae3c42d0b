// Writes a JPEG file that carries an EXIF thumbnail, as cameras write them.
#pragma once

#include <exiv2/exiv2.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

inline std::vector<uint8_t> fakeThumbnail() {
    std::vector<uint8_t> t = {0xFF, 0xD8, 0xFF, 0xE0};
    for (int i = 0; i < 300; ++i) t.push_back(uint8_t(i * 7));
    t.insert(t.end(), {0xFF, 0xD9});
    return t;
}

inline void writeJpegWithThumbnail(const std::filesystem::path& path, const std::vector<uint8_t>& thumbnail) {
    std::filesystem::create_directories(path.parent_path());
    {
        // The smallest JPEG exiv2 accepts: start of image, then end of image.
        std::ofstream out(path, std::ios::binary);
        out.write("\xFF\xD8\xFF\xD9", 4);
    }
    std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(path.string()).release());
    image->readMetadata();
    Exiv2::ExifData exif;
    Exiv2::ExifThumb(exif).setJpegThumbnail(thumbnail.data(), long(thumbnail.size()));
    image->setExifData(exif);
    image->writeMetadata();
}
