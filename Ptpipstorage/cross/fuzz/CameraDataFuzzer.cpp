// Feeds arbitrary camera data to every decoder the storage server runs on it.
#include "Ptpipstorage/LmTransferJob.h"
#include "Ptpipstorage/PTPDatasets.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    PTPBuffer buffer;
    if (buffer.Alloc(size, data) != 0) return 0;
    LmTransferJob job;
    job.Parse(buffer);
    PTPDeviceInfo deviceInfo;
    deviceInfo.Parse(buffer);
    PTPObjectInfo objectInfo;
    objectInfo.Parse(buffer);
    PTPStorageInfo storageInfo;
    storageInfo.Parse(buffer);
    return 0;
}
