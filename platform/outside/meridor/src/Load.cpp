#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "MeridorErrors.h"
#include "MeridorObjects.h"

namespace meridor {
namespace {

bool CanWriteMetadata(const Exiv2::Image& image) {
    const Exiv2::AccessMode mode = Exiv2::ImageFactory::checkMode(image.imageType(), Exiv2::mdExif);
    return mode == Exiv2::amWrite || mode == Exiv2::amReadWrite;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// The picture's own bytes go to the output file first; the metadata engine then
// rewrites the metadata in that copy, never in the source.
IPeltaError* CopyFile(const std::string& from, const std::string& to) {
    Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0) return Fail(__LINE__, CodeOfErrno(errno, kCannotRead));
    Descriptor target(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (target.get() < 0) return Fail(__LINE__, CodeOfErrno(errno, kCannotWrite));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Fail(__LINE__, CodeOfErrno(errno, kCannotRead));
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(target.get(), buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return Fail(__LINE__, CodeOfErrno(errno, kCannotWrite));
            done += put;
        }
    }
    if (::close(target.release()) != 0) return Fail(__LINE__, CodeOfErrno(errno, kCannotWrite));
    return nullptr;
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
    if (stream == nullptr || tagControl == nullptr || stream->ReadPath().empty()) {
        return Fail(__LINE__, kInvalidArgument);
    }
    return Guarded(__LINE__, [&]() -> IPeltaError* {
        errno = 0;
        std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(stream->ReadPath()).release());
        image->readMetadata();
        tagControl->Bind(image->exifData(), CanWriteMetadata(*image));
        image_ = std::move(image);
        sourcePath_ = stream->ReadPath();
        tags_ = tagControl;
        return nullptr;
    });
}

IPeltaError* Load::Close() {
    image_.reset();
    sourcePath_.clear();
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
        // The packet as it was read; the image's own accessor would encode it afresh.
        xmpControl->packet = xmpControl->data.xmpPacket();
        return nullptr;
    });
}

IPeltaError* Load::Save(IPeltaFileStream* output, IPeltaIPTCControl* iptc, IPeltaXMPControl* xmp) {
    auto* stream = dynamic_cast<FileStream*>(output);
    auto* iptcControl = dynamic_cast<IPTCControl*>(iptc);
    auto* xmpControl = dynamic_cast<XMPControl*>(xmp);
    if (!image_ || tags_ == nullptr || stream == nullptr || stream->WritePath().empty() ||
        iptcControl == nullptr || xmpControl == nullptr || stream->WritePath() == sourcePath_) {
        return Fail(__LINE__, kInvalidArgument);
    }
    if (!CanWriteMetadata(*image_)) return Fail(__LINE__, kNotPicture);
    if (IPeltaError* failed = CopyFile(sourcePath_, stream->WritePath())) return failed;
    return Guarded(__LINE__, [&]() -> IPeltaError* {
        errno = 0;
        std::unique_ptr<Exiv2::Image> copy(Exiv2::ImageFactory::open(stream->WritePath()).release());
        copy->readMetadata();
        copy->setExifData(tags_->Exif());
        copy->setIptcData(iptcControl->data);
        if (xmpControl->setting == IPeltaXMPControl::kKeepPacket && !xmpControl->packet.empty()) {
            Exiv2::XmpData asRead = xmpControl->data;
            asRead.setPacket(xmpControl->packet);
            asRead.usePacket(true);
            copy->setXmpData(asRead);
            copy->setXmpPacket(xmpControl->packet);
            copy->writeXmpFromPacket(true);
        } else {
            copy->setXmpData(xmpControl->data);
            copy->writeXmpFromPacket(false);
        }
        copy->writeMetadata();
        return nullptr;
    });
}

}  // namespace meridor
