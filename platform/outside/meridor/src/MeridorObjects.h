// The library's objects behind its interfaces. Each object is made by its
// interface's factory and ends through its own Release.
#pragma once

#include <Meridor/IPeltaLoad.h>

#include <exiv2/exiv2.hpp>

#include "StreamingSave.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace meridor {

class TagControl final : public IPeltaTagControl {
public:
    void Release() override { delete this; }
    IPeltaError* GetValue(unsigned int key, int type, unsigned int size, void* value, int flags) override;
    IPeltaError* SetValue(unsigned int key, int type, unsigned int size, const void* value,
                          int flags) override;
    IPeltaError* RemoveKey(unsigned int key) override;
    bool HasKey(unsigned int key, int flags) override;

    // Binding to an opened picture.
    void Bind(const Exiv2::ExifData& exif, bool metadataWritable);
    const Exiv2::ExifData& Exif() const { return exif_; }

private:
    Exiv2::ExifData exif_;
    std::map<unsigned int, int32_t> properties_;  // keys from 0x10000 up
};

// A stream opens its file when it is opened, with the identity of that moment:
// a stream only read opens it for reading, one saved to creates or empties it
// for writing (never through a link).
class FileStream final : public IPeltaFileStream {
public:
    ~FileStream();
    void Release() override { delete this; }
    IPeltaError* Open(const PeltaFile* readFrom, const PeltaFile* writeTo) override;

    const std::string& ReadPath() const { return readPath_; }
    int ReadFd() const { return readFd_; }
    int WriteFd() const { return writeFd_; }

private:
    std::string readPath_;
    int readFd_ = -1;
    int writeFd_ = -1;
};

class IPTCControl final : public IPeltaIPTCControl {
public:
    void Release() override { delete this; }
    Exiv2::IptcData data;
};

class XMPControl final : public IPeltaXMPControl {
public:
    void Release() override { delete this; }
    IPeltaError* SetSetting(int value) override;

    Exiv2::XmpData data;
};

class Load final : public IPeltaLoad {
public:
    ~Load() { Close(); }
    IPeltaError* Open(IPeltaFileStream* input, IPeltaTagControl* tags, int, int) override;
    IPeltaError* Close() override;
    void Release() override { delete this; }
    IPeltaError* ReadMetadata(IPeltaIPTCControl* iptc, IPeltaXMPControl* xmp) override;
    IPeltaError* PlanSave(IPeltaIPTCControl* iptc, IPeltaXMPControl* xmp, PeltaSaveStep* steps,
                          unsigned int* count) override;
    IPeltaError* Save(IPeltaFileStream* output, IPeltaIPTCControl* iptc, IPeltaXMPControl* xmp) override;

private:
    IPeltaError* MakePlan(IPeltaIPTCControl* iptc, IPeltaXMPControl* xmp);

    std::unique_ptr<Exiv2::Image> image_;  // none for a JPEG whose Exif alone was read
    int imageType_ = Exiv2::ImageType::none;
    Exiv2::ByteOrder byteOrder_ = Exiv2::invalidByteOrder;
    std::vector<SaveStep> plan_;  // the last plan made; PlanSave's bytes point into it
    int source_ = -1;             // the picture, read again by Save; open from Open to Close
    TagControl* tags_ = nullptr;
};

// Sets the metadata engine up once per process (quiet log, XMP toolkit).
void InitialiseEngine();

}  // namespace meridor
