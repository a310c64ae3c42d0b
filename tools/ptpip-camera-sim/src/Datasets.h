// The PTP datasets the camera sends in its data-in phases.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "FaultPlan.h"
#include "ObjectTree.h"
#include "TransferJobs.h"

namespace camsim {

// Operation codes the camera answers.
enum : uint16_t {
    kOpGetDeviceInfo = 0x1001,
    kOpOpenSession = 0x1002,
    kOpCloseSession = 0x1003,
    kOpGetStorageIDs = 0x1004,
    kOpGetStorageInfo = 0x1005,
    kOpGetNumObjects = 0x1006,
    kOpGetObjectHandles = 0x1007,
    kOpGetObjectInfo = 0x1008,
    kOpGetObject = 0x1009,
    kOpGetThumb = 0x100A,
    kOpGetPartialObject = 0x101B,
};
std::span<const uint16_t> supportedOperations();

struct DeviceIdentity {
    std::string manufacturer;
    std::string model;
    std::string version;
    std::string serial;
};

// `fault` is one of the DeviceInfo faults, or none.
std::vector<uint8_t> deviceInfoDataset(const DeviceIdentity& identity, const ObjectTree& tree,
                                       std::optional<FaultKind> fault = std::nullopt);
std::vector<uint8_t> storageIdsDataset();
std::vector<uint8_t> storageInfoDataset(const ObjectTree& tree);
std::vector<uint8_t> objectHandlesDataset(std::span<const uint32_t> handles);
std::vector<uint8_t> objectInfoDataset(const CameraObject& object);
// The LmTransferJob dataset of a 0x9010 answer.
std::vector<uint8_t> transferJobDataset(const TransferJob& job);

}  // namespace camsim
