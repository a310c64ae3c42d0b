// The PTP DeviceInfo dataset that camera detection reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Adapter/PtpString.h"

namespace lumetra {

class DeviceInfo {
public:
    uint16_t standardVersion = 0;
    uint32_t vendorExtensionId = 0;
    uint16_t vendorExtensionVersion = 0;
    PtpString vendorExtensionDesc;
    uint16_t functionalMode = 0;
    std::vector<uint16_t> operationsSupported;
    std::vector<uint16_t> eventsSupported;
    std::vector<uint16_t> devicePropertiesSupported;
    std::vector<uint16_t> captureFormats;
    std::vector<uint16_t> imageFormats;
    PtpString manufacturer;
    PtpString model;
    PtpString deviceVersion;
    PtpString serialNumber;

    // Reads the dataset; false when it ends before a field (values read before stay, the caller
    // drops the object). A string whose units do not fit stays empty and takes one byte.
    bool read(const uint8_t* data, size_t length);
    bool supportsOperation(uint16_t code) const;
    // The dataset in wire form (a camera's side, and tests).
    std::vector<uint8_t> write() const;
};

}  // namespace lumetra
