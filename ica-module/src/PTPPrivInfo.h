// The module's record hung on every host object (device, storage, folder, file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ICAHost/ICADeviceModule.h"

namespace kavrel {

class CPTPHandler;

enum PTPObjectKind : uint16_t { kKindDevice = 0, kKindStorage = 1, kKindFolder = 2, kKindFile = 3 };

constexpr uint32_t kStorageHandle = 0xFFFFFFFF;

struct PTPPrivInfo {
    ICAObjectInfo* objectInfo = nullptr;
    uint32_t objectHandle = 0;
    uint16_t kind = kKindDevice;
    uint16_t objFmtCode = 0;
    CPTPHandler* handler = nullptr;
    uint32_t storageID = 0;
    std::vector<uint32_t> children;  // handles from GetObjectHandles
    uint32_t parent = 0;
    // Folder or file: its camera name, whole.
    std::string name;
    // File.
    uint32_t fileSize = 0;
    uint32_t thumbnailSize = 0;
    uint32_t imageWidth = 0;
    uint32_t imageHeight = 0;
    std::string captureDate;
    // Storage.
    uint16_t storageType = 0;
    uint16_t filesystemType = 0;
    uint16_t accessCapability = 0;
};

// The key of the record in the handler's object map: storage ID | 0xFFFF for a storage, else the handle.
inline uint32_t ObjectMapKey(const PTPPrivInfo& record) {
    return record.kind == kKindStorage ? (record.storageID | 0xFFFF) : record.objectHandle;
}

}  // namespace kavrel
