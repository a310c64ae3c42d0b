// Feeds arbitrary entries of a device-list reply to the client calls' parser.
#include "Nimbrel/NimbrelClient.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    using namespace nimbrel;
    uint32_t count = ReadU32LE(data);
    std::vector<NimbrelDeviceInfo> devices;
    ParseDeviceListEntries(data + 5, size - 5, count, (data[4] & 1) != 0, devices);
    return 0;
}
