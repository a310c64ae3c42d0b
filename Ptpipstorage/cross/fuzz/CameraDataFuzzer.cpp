// Feeds arbitrary camera data to every decoder the storage server runs on it.
#include "LmTransferJob.h"
#include "PTPDatasets.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    storage::PTPBuffer buffer;
    if (buffer.Alloc(size, data) != 0) return 0;
    storage::LmTransferJob job;
    job.Parse(buffer);
    storage::PTPDeviceInfo deviceInfo;
    deviceInfo.Parse(buffer);
    storage::PTPObjectInfo objectInfo;
    objectInfo.Parse(buffer);
    storage::PTPStorageInfo storageInfo;
    storageInfo.Parse(buffer);
    return 0;
}
