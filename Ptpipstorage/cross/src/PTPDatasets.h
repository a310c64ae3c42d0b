// The standard PTP datasets the initiator decodes: DeviceInfo, ObjectInfo and
// StorageInfo, each with a dump to the log.
#pragma once

#include "PTPBuffer.h"

#include <cstdint>
#include <vector>

namespace storage {

struct PTPDeviceInfo {
    uint16_t StandardVersion = 0;
    uint32_t VendorExtensionID = 0;
    uint16_t VendorExtensionVersion = 0;
    FNWideString VendorExtensionDesc;
    uint16_t FunctionalMode = 0;
    std::vector<uint16_t> OperationsSupported;
    std::vector<uint16_t> EventsSupported;
    std::vector<uint16_t> DevicePropertiesSupported;
    std::vector<uint16_t> CaptureFormats;
    std::vector<uint16_t> ImageFormats;
    FNWideString Manufacturer;
    FNWideString Model;
    FNWideString DeviceVersion;
    FNWideString SerialNumber;

    // The arrays are appended to, so parse into a new object. A failure is
    // described in `problem` when it is given.
    int32_t Parse(const PTPBuffer& buffer, FNString* problem = nullptr);
    void Dump() const;
};

struct PTPObjectInfo {
    uint32_t StorageID = 0;
    uint16_t ObjectFormat = 0;
    uint16_t ProtectionStatus = 0;
    uint32_t ObjectCompressedSize = 0;
    uint16_t ThumbFormat = 0;
    uint32_t ThumbCompressedSize = 0;
    uint32_t ThumbPixWidth = 0;
    uint32_t ThumbPixHeight = 0;
    uint32_t ImagePixWidth = 0;
    uint32_t ImagePixHeight = 0;
    uint32_t ImageBitDepth = 0;
    uint32_t ParentObject = 0;
    uint16_t AssociationType = 0;
    uint32_t AssociationDesc = 0;
    uint32_t SequenceNumber = 0;
    FNWideString Filename;
    FNWideString CaptureDate;
    FNWideString ModificationDate;
    FNWideString Keywords;

    int32_t Parse(const PTPBuffer& buffer, FNString* problem = nullptr);
    void Dump() const;
};

struct PTPStorageInfo {
    uint16_t StorageType = 0;
    uint16_t FilesystemType = 0;
    uint16_t AccessCapability = 0;
    uint64_t MaxCapacity = 0;
    uint64_t FreeSpaceInBytes = 0;
    uint32_t FreeSpaceInImages = 0;
    FNWideString StorageDescription;
    FNWideString VolumeLabel;

    int32_t Parse(const PTPBuffer& buffer, FNString* problem = nullptr);
    void Dump() const;
};

}  // namespace storage
