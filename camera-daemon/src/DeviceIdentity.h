// What the daemon takes from the transport's device record.
#pragma once

#include "Ptpsock/PtpiTransport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nimbrel {

// A record's fields, present only when the record is large enough and the text is given.
struct DeviceRecordFields {
    std::wstring friendlyName;
    std::wstring deviceId;
    std::wstring vendorId;
    std::wstring productId;
    uint32_t version = 0;
    std::vector<std::wstring> protocols;
    bool hasName = false, hasId = false, hasVendor = false, hasProduct = false, hasVersion = false,
         hasProtocols = false;
    bool came = false;
};

DeviceRecordFields ReadDeviceRecord(const PtpiDeviceDesc* record);

// The identifier a device is started under (peDeviceID): the record's
// identifier, else the device path; cut to 172 characters; characters at or
// above 128 keep their low 7 bits, those below 32 are raised by 64, commas and
// backslashes become ampersands.
std::wstring MakeDeviceId(const std::wstring& devicePath, const PtpiDeviceDesc* record);

// The identifier the paired-device list knows a device by: the record's as
// the transport reports it, else the device path.
std::wstring RawDeviceId(const std::wstring& devicePath, const PtpiDeviceDesc* record);

}  // namespace nimbrel
