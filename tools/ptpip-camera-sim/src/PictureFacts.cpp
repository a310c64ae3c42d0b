/*
 * Gets a picture's pixel size and JPEG thumbnail through exiv2.
 */
#include "PictureFacts.h"

#include <exiv2/exiv2.hpp>

#include <memory>
#include <mutex>

namespace camsim {

PictureFacts readPictureFacts(const std::filesystem::path& file) {
    // The log level is one setting for all of exiv2, so it is set once.
    static std::once_flag quiet;
    std::call_once(quiet, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
    PictureFacts facts;
    try {
        std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(file.string()).release());
        image->readMetadata();
        // A negative size becomes 0, which stands for unknown, instead of wrapping to a huge
        // unsigned number.
        facts.width = uint32_t(std::max(0, image->pixelWidth()));
        facts.height = uint32_t(std::max(0, image->pixelHeight()));
        const Exiv2::ExifThumbC thumb(image->exifData());
        if (std::string(thumb.mimeType()) == "image/jpeg") {
            const Exiv2::DataBuf data = thumb.copy();
            facts.thumbnail.assign(data.pData_, data.pData_ + data.size_);
        }
    } catch (const std::exception&) {
        // Not a picture exiv2 knows (or a broken one): no facts.
    }
    return facts;
}

}  // namespace camsim
