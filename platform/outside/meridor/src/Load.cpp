#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "MeridorErrors.h"
#include "MeridorObjects.h"
#include "StreamingSave.h"

namespace meridor {
namespace {

// Only JPEG and TIFF-structured pictures are saved, by streaming; the engine
// must also be able to write the format's metadata, and a JPEG's Exif must lie
// in one segment.
bool CanSave(const Exiv2::Image& image, int source) {
    const Exiv2::AccessMode mode = Exiv2::ImageFactory::checkMode(image.imageType(), Exiv2::mdExif);
    const Layout layout = LayoutOf(source);
    return (mode == Exiv2::amWrite || mode == Exiv2::amReadWrite) && layout != Layout::Other &&
           !(layout == Layout::Jpeg && ExifRunsOverSegments(source));
}

}  // namespace

void InitialiseEngine() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

IPeltaError* Load::Open(IPeltaFileStream* input, IPeltaTagControl* tags, int, int) {
    auto* stream = dynamic_cast<FileStream*>(input);
    auto* tagControl = dynamic_cast<TagControl*>(tags);
    if (stream == nullptr || tagControl == nullptr || stream->ReadFd() < 0 || image_) {
        return Fail(__LINE__, kInvalidArgument);
    }
    return Guarded(__LINE__, [&]() -> IPeltaError* {
        errno = 0;
        // The engine reads only the metadata, never the image data.
        std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(stream->ReadPath()).release());
        image->readMetadata();
        const int source = fcntl(stream->ReadFd(), F_DUPFD_CLOEXEC, 0);
        if (source < 0) return Fail(__LINE__, CodeOfErrno(errno, kCannotRead));
        tagControl->Bind(image->exifData(), CanSave(*image, source));
        image_ = std::move(image);
        source_ = source;
        tags_ = tagControl;
        return nullptr;
    });
}

IPeltaError* Load::Close() {
    image_.reset();
    plan_.clear();
    if (source_ >= 0) close(source_);
    source_ = -1;
    tags_ = nullptr;
    return nullptr;
}

IPeltaError* Load::ReadMetadata(IPeltaIPTCControl* iptc, IPeltaXMPControl* xmp) {
    auto* iptcControl = dynamic_cast<IPTCControl*>(iptc);
    auto* xmpControl = dynamic_cast<XMPControl*>(xmp);
    if (!image_ || iptcControl == nullptr || xmpControl == nullptr) return Fail(__LINE__, kInvalidArgument);
    return Guarded(__LINE__, [&]() -> IPeltaError* {
        iptcControl->data = image_->iptcData();
        xmpControl->data = image_->xmpData();
        return nullptr;
    });
}

// The IPTC and XMP data stay in the saved picture byte for byte as they are in
// the source: only the Exif data is written anew.
IPeltaError* Load::MakePlan(IPeltaIPTCControl* iptc, IPeltaXMPControl* xmp) {
    if (!image_ || tags_ == nullptr || dynamic_cast<IPTCControl*>(iptc) == nullptr ||
        dynamic_cast<XMPControl*>(xmp) == nullptr) {
        return Fail(__LINE__, kInvalidArgument);
    }
    if (!CanSave(*image_, source_)) return Fail(__LINE__, kNotPicture);
    return Guarded(__LINE__, [&]() -> IPeltaError* {
        errno = 0;
        plan_.clear();
        if (LayoutOf(source_) == Layout::Jpeg)
            return PlanJpeg(source_, tags_->Exif(), image_->byteOrder(), plan_);
        return PlanTiff(source_, image_->exifData(), tags_->Exif(), plan_);
    });
}

IPeltaError* Load::Save(IPeltaFileStream* output, IPeltaIPTCControl* iptc, IPeltaXMPControl* xmp) {
    auto* stream = dynamic_cast<FileStream*>(output);
    if (stream == nullptr || stream->WriteFd() < 0) return Fail(__LINE__, kInvalidArgument);
    if (IPeltaError* failed = MakePlan(iptc, xmp)) return failed;
    return Guarded(__LINE__, [&]() -> IPeltaError* {
        errno = 0;
        return SaveByPlan(source_, stream->WriteFd(), plan_);
    });
}

IPeltaError* Load::PlanSave(IPeltaIPTCControl* iptc, IPeltaXMPControl* xmp, PeltaSaveStep* steps,
                            unsigned int* count) {
    if (steps == nullptr || count == nullptr) return Fail(__LINE__, kInvalidArgument);
    if (IPeltaError* failed = MakePlan(iptc, xmp)) return failed;
    if (plan_.size() > *count) return Fail(__LINE__, kInvalidArgument);
    for (std::size_t i = 0; i < plan_.size(); ++i) {
        steps[i] = {plan_[i].from, plan_[i].to, plan_[i].bytes.data(),
                    static_cast<unsigned int>(plan_[i].bytes.size())};
    }
    *count = static_cast<unsigned int>(plan_.size());
    return nullptr;
}

}  // namespace meridor
