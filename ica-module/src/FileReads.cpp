// The host's reads: file data, picture thumbnails and the device picture.
#include <cstring>
#include <vector>

#include "CPTPHandler.h"
#include "ModuleCallbacks.h"

namespace kavrel {
namespace {

constexpr uint32_t kDevicePictureSide = 48;

// Delivers `bytes` into the caller's buffer, at most as many as `*length` allows.
ICAError Deliver(const std::vector<uint8_t>& bytes, uint32_t size, uint8_t* buffer, uint32_t* length) {
    // The smallest of three limits wins: with 5000 bytes received, 8000 in the vector and room for
    // 4096, the caller gets 4096 and *length says so.
    uint32_t n = std::min<uint32_t>({size, uint32_t(bytes.size()), *length});
    std::memcpy(buffer, bytes.data(), n);
    *length = n;
    return kICANoError;
}

// Takes the picture from the first source that applies: the camera's own thumbnail, or else the
// whole file when its name ends in "JPG". The caller must offer at least kImageThumbnailSize
// bytes, whichever source is used.
ICAError GetImageThumbnail(PTPPrivInfo* record, uint8_t* buffer, uint32_t* length) {
    if (!record || !buffer || !length || *length < kImageThumbnailSize) return kICAParamError;
    CPTPHandler& handler = *record->handler;
    std::vector<uint8_t> bytes;
    try {
        if (record->thumbnailSize != 0) {
            // The size comes from the camera, so it is capped before it decides how much memory is
            // allocated.
            bytes.resize(std::min(record->thumbnailSize, kMaxDataset));
            uint32_t got = 0;
            if (ICAError result = handler.GetThumb(record, bytes.data(), uint32_t(bytes.size()), &got);
                result != kICANoError)
                return result;
            // The received count is passed on, not the requested one, so a short answer does not
            // deliver the vector's zero padding.
            return Deliver(bytes, got, buffer, length);
        }
        const std::string& name = record->name;
        // The comparison is case-sensitive: "A.JPG" qualifies, "A.jpg" does not. The length test
        // keeps the subtraction from wrapping on names shorter than three characters.
        if (name.size() >= 3 && name.compare(name.size() - 3, 3, "JPG") == 0) {
            // The whole file would be held in memory here, so large ones are turned away before
            // the allocation.
            if (record->fileSize > kMaxCachedObject) return kICAMemoryFull;
            bytes.resize(record->fileSize);
            uint32_t got = 0;
            if (ICAError result = handler.GetObject(record, bytes.data(), 0, record->fileSize, &got);
                result != kICANoError)
                return result;
            return Deliver(bytes, got, buffer, length);
        }
    } catch (const std::bad_alloc&) {
        return kICAMemoryFull;
    }
    return kICANoError;  // nothing to deliver; the length stays
}

ICAError GetDeviceThumbnail(CPTPHandler& handler, uint8_t* buffer, uint32_t* length) {
    // 48 by 48 pixels at 4 bytes each make 9216 bytes, the least room the caller must provide.
    const uint32_t size = kDevicePictureSide * kDevicePictureSide * 4;
    if (*length < size) return kICAParamError;
    orvel::Value::Dictionary info;
    if (ICAError result = ICDCopyDeviceInfoDictionary(handler.DeviceName(), &info); result != kICANoError)
        return result;
    auto icon = info.find("icon file");
    if (icon == info.end() || !icon->second.asString() || icon->second.asString()->empty())
        return kICAParamError;
    ICAThumbnail thumbnail;
    thumbnail.width = thumbnail.height = kDevicePictureSide;
    thumbnail.dataSize = size;
    // The picture is written straight into the caller's buffer, which is why the room had to be
    // checked beforehand.
    thumbnail.data = buffer;
    if (ICAError result = ICDCreateICAThumbnailFromICNS(*icon->second.asString(), &thumbnail);
        result != kICANoError)
        return result;
    *length = size;
    return kICANoError;
}

}  // namespace

// On entry *length is the room in the buffer; on success it holds the bytes delivered, except
// where a picture has no source and it stays as it was. The object's private data must be the
// handler's record for it.
ICAError _ICD_ReadFileData(const ICAObjectInfo* object, uint32_t dataType, uint8_t* buffer, uint32_t offset,
                           uint32_t* length) noexcept {
    PTPPrivInfo* record = object ? static_cast<PTPPrivInfo*>(object->privateData) : nullptr;
    if (!record || !record->handler || !buffer || !length || *length == 0) return kICAParamError;
    CPTPHandler& handler = *record->handler;
    try {
        switch (dataType) {
            case ICAFourCC("file"): {
                if (record->kind != kKindFile) return kICAParamError;
                // Copied first because length is also handed to the handler as the place for the
                // byte count.
                const uint32_t size = *length;
                // Cameras that can send part of an object are asked for just the range; for the
                // others GetObject is given the same offset and size.
                ICAError result = (handler.Capabilities() & kCapPartialObject)
                                      ? handler.GetPartialObject(record, buffer, offset, size, length)
                                      : handler.GetObject(record, buffer, offset, size, length);
                // A read past the end is the caller's error; everything else is the camera's.
                if (result == kICAParamError) return result;
                return result == kICANoError ? kICANoError : kICACommunicationErr;
            }
            case ICAFourCC("jpeg"):
            case ICAFourCC("tjpg"):
            case ICAFourCC("tiff"):
            case ICAFourCC("ttif"):
                // These types are answered for any file, whereas "thum" below also requires a
                // format that ServesThumbnail accepts.
                return record->kind == kKindFile ? GetImageThumbnail(record, buffer, length) : kICAParamError;
            case ICAFourCC("thum"):
                if (object->subtype == kICADeviceCamera) return GetDeviceThumbnail(handler, buffer, length);
                if (record->kind == kKindFile && ServesThumbnail(record->objFmtCode))
                    return GetImageThumbnail(record, buffer, length);
                return kICAParamError;
            default:
                *length = 0;
                // An unknown data type also reports that no bytes were delivered.
                return kICAParamError;
        }
    } catch (...) {
        // The function is noexcept, so an exception getting past this point would end the process.
        return kICAMemoryFull;
    }
}

}  // namespace kavrel
