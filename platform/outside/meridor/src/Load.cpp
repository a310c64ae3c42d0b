#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include <orvel/unique_fd.h>

#include "MeridorErrors.h"
#include "MeridorObjects.h"
#include "StreamingSave.h"

namespace meridor {
namespace {

// Only JPEG and TIFF-structured pictures are saved, by streaming; the engine
// must also be able to write the format's metadata, and a JPEG's Exif must lie
// in one segment.
bool CanSave(int imageType, int source) {
    const Exiv2::AccessMode mode = Exiv2::ImageFactory::checkMode(imageType, Exiv2::mdExif);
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
    if (stream == nullptr || tagControl == nullptr || stream->ReadFd() < 0 || source_ >= 0) {
        return Fail(__LINE__, kInvalidArgument);
    }
    return Guarded(__LINE__, [&]() -> IPeltaError* {
        errno = 0;
        orvel::UniqueFd source(fcntl(stream->ReadFd(), F_DUPFD_CLOEXEC, 0));
        if (!source) return Fail(__LINE__, CodeOfErrno(errno, kCannotRead));
        // Of a JPEG only the Exif data is read: a save rewrites nothing else, and
        // its IPTC and XMP data stay byte for byte. One the scan refuses is left
        // to the engine, which reads what it can of it.
        if (LayoutOf(source.get()) == Layout::Jpeg) {
            Exiv2::ExifData exif;
            bool runsOver = false;
            IPeltaError* unread = ReadJpegExif(source.get(), exif, byteOrder_, runsOver);
            if (unread == nullptr) {
                imageType_ = Exiv2::ImageType::jpeg;
                tagControl->Bind(exif, !runsOver);
                source_ = source.release();
                tags_ = tagControl;
                return nullptr;
            }
            unread->Release();
        }
        // The engine reads only the metadata, never the image data.
        std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(stream->ReadPath()).release());
        image->readMetadata();
        imageType_ = image->imageType();
        byteOrder_ = image->byteOrder();
        tagControl->Bind(image->exifData(), CanSave(imageType_, source.get()));
        image_ = std::move(image);
        source_ = source.release();
        tags_ = tagControl;
        return nullptr;
    });
}

IPeltaError* Load::Close() {
    image_.reset();
    imageType_ = Exiv2::ImageType::none;
    byteOrder_ = Exiv2::invalidByteOrder;
    plan_.clear();
    if (source_ >= 0) close(source_);
    source_ = -1;
    tags_ = nullptr;
    return nullptr;
}

IPeltaError* Load::ReadMetadata(IPeltaIPTCControl* iptc, IPeltaXMPControl* xmp) {
    auto* iptcControl = dynamic_cast<IPTCControl*>(iptc);
    auto* xmpControl = dynamic_cast<XMPControl*>(xmp);
    if (source_ < 0 || iptcControl == nullptr || xmpControl == nullptr)
        return Fail(__LINE__, kInvalidArgument);
    return Guarded(__LINE__, [&]() -> IPeltaError* {
        // A JPEG's were not read: nothing reads them back, and a save keeps them as they are.
        iptcControl->data = image_ ? image_->iptcData() : Exiv2::IptcData();
        xmpControl->data = image_ ? image_->xmpData() : Exiv2::XmpData();
        return nullptr;
    });
}

// The IPTC and XMP data stay in the saved picture byte for byte as they are in
// the source: only the Exif data is written anew.
IPeltaError* Load::MakePlan(IPeltaIPTCControl* iptc, IPeltaXMPControl* xmp) {
    if (source_ < 0 || tags_ == nullptr || dynamic_cast<IPTCControl*>(iptc) == nullptr ||
        dynamic_cast<XMPControl*>(xmp) == nullptr) {
        return Fail(__LINE__, kInvalidArgument);
    }
    if (!CanSave(imageType_, source_)) return Fail(__LINE__, kNotPicture);
    return Guarded(__LINE__, [&]() -> IPeltaError* {
        errno = 0;
        plan_.clear();
        if (LayoutOf(source_) == Layout::Jpeg) return PlanJpeg(source_, tags_->Exif(), byteOrder_, plan_);
        // A TIFF is always read by the engine.
        if (!image_) return Fail(__LINE__, kNotPicture);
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
