/*
 * Decodes the datasets in which a camera describes itself, its storages and its objects, and the
 * arrays of handles. Each parser reads into a local value, in the order the fields have in the
 * dataset, and moves it to the caller only after the whole read succeeded, so a failed parse
 * leaves the caller's record as it was. DatasetReader stays failed after its first failure, which
 * is why one look at ok() after the last field covers the reads before it.
 */
#include "PtpDatasets.h"

#include "PtpDataset.h"

namespace kavrel {

bool ParseDeviceInfo(const uint8_t* data, size_t size, DeviceInfoRecord& info) {
    DatasetReader r(data, size);
    DeviceInfoRecord parsed;
    r.U16(parsed.standardVersion);
    r.U32(parsed.vendorExtensionID);
    r.U16(parsed.vendorExtensionVersion);
    r.String(parsed.vendorExtensionDesc);
    r.U16(parsed.functionalMode);
    r.U16Array(parsed.operations);
    r.U16Array(parsed.events);
    r.U16Array(parsed.properties);
    r.U16Array(parsed.captureFormats);
    r.U16Array(parsed.imageFormats);
    r.String(parsed.manufacturer);
    r.String(parsed.model);
    r.String(parsed.deviceVersion);
    r.String(parsed.serialNumber);
    if (!r.ok()) return false;
    info = std::move(parsed);
    return true;
}

bool ParseStorageInfo(const uint8_t* data, size_t size, StorageRecord& record) {
    DatasetReader r(data, size);
    StorageRecord parsed;
    // These three are read just to bring the reader to the strings behind them; the record has no
    // place for them.
    uint64_t capacity = 0, freeSpace = 0;
    uint32_t freeImages = 0;
    r.U16(parsed.storageType);
    r.U16(parsed.filesystemType);
    r.U16(parsed.accessCapability);
    r.U64(capacity);
    r.U64(freeSpace);
    r.U32(freeImages);
    r.String(parsed.description);
    r.String(parsed.volumeLabel);
    if (!r.ok()) return false;
    // The dataset carries no storage ID, so the caller's must be copied before the move below
    // replaces the whole record.
    parsed.storageID = record.storageID;
    record = std::move(parsed);
    return true;
}

bool ParseObjectInfo(const uint8_t* data, size_t size, ObjectInfoRecord& info) {
    DatasetReader r(data, size);
    ObjectInfoRecord parsed;
    r.U32(parsed.storageID);
    r.U16(parsed.objectFormat);
    r.U16(parsed.protectionStatus);
    r.U32(parsed.compressedSize);
    r.U16(parsed.thumbFormat);
    r.U32(parsed.thumbCompressedSize);
    r.U32(parsed.thumbWidth);
    r.U32(parsed.thumbHeight);
    r.U32(parsed.imageWidth);
    r.U32(parsed.imageHeight);
    r.U32(parsed.imageBitDepth);
    r.U32(parsed.parentObject);
    r.U16(parsed.associationType);
    r.U32(parsed.associationDesc);
    r.U32(parsed.sequenceNumber);
    r.String(parsed.fileName);
    r.String(parsed.captureDate);
    r.String(parsed.modificationDate);
    r.String(parsed.keywords);
    if (!r.ok()) return false;
    info = std::move(parsed);
    return true;
}

bool ParseHandleArray(const uint8_t* data, size_t size, std::vector<uint32_t>& handles) {
    DatasetReader r(data, size);
    std::vector<uint32_t> parsed;
    if (!r.U32Array(parsed)) return false;
    handles = std::move(parsed);
    return true;
}

}  // namespace kavrel
