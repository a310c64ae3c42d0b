// Feeds camera bytes to every dataset parser: none may read past them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "PtpDatasets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly `size` bytes, so that a read past them is caught.
    std::vector<uint8_t> bytes(data, data + size);
    kavrel::DeviceInfoRecord device;
    kavrel::ParseDeviceInfo(bytes.data(), bytes.size(), device);
    kavrel::StorageRecord storage;
    kavrel::ParseStorageInfo(bytes.data(), bytes.size(), storage);
    kavrel::ObjectInfoRecord object;
    kavrel::ParseObjectInfo(bytes.data(), bytes.size(), object);
    std::vector<uint32_t> handles;
    kavrel::ParseHandleArray(bytes.data(), bytes.size(), handles);
    return 0;
}
