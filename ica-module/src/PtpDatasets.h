// The camera's DeviceInfo, StorageInfo and ObjectInfo datasets and their parsers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavrel {

// Texts are kept whole, as UTF-8; the fields a host shows are cut where they are shown.
struct DeviceInfoRecord {
    uint16_t standardVersion = 0;
    uint32_t vendorExtensionID = 0;
    uint16_t vendorExtensionVersion = 0;
    std::string vendorExtensionDesc;
    uint16_t functionalMode = 0;
    std::vector<uint16_t> operations, events, properties, captureFormats, imageFormats;
    std::string manufacturer, model, deviceVersion, serialNumber;
};

struct StorageRecord {
    uint32_t storageID = 0;
    uint16_t storageType = 0;
    uint16_t filesystemType = 0;
    uint16_t accessCapability = 0;
    std::string description, volumeLabel;
};

struct ObjectInfoRecord {
    uint32_t storageID = 0;
    uint16_t objectFormat = 0;
    uint16_t protectionStatus = 0;
    uint32_t compressedSize = 0;
    uint16_t thumbFormat = 0;
    uint32_t thumbCompressedSize = 0, thumbWidth = 0, thumbHeight = 0;
    uint32_t imageWidth = 0, imageHeight = 0, imageBitDepth = 0;
    uint32_t parentObject = 0;
    uint16_t associationType = 0;
    uint32_t associationDesc = 0, sequenceNumber = 0;
    std::string fileName, captureDate, modificationDate, keywords;
};

// Each parses its dataset within `size` bytes; false when a field does not fit.
bool ParseDeviceInfo(const uint8_t* data, size_t size, DeviceInfoRecord& info);
// The StorageInfo dataset into `record` (its storage ID is left as it was).
bool ParseStorageInfo(const uint8_t* data, size_t size, StorageRecord& record);
bool ParseObjectInfo(const uint8_t* data, size_t size, ObjectInfoRecord& info);
// A counted array of 32-bit values (storage IDs, object handles).
bool ParseHandleArray(const uint8_t* data, size_t size, std::vector<uint32_t>& handles);

}  // namespace kavrel
