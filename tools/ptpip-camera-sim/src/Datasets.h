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
    kOpDeleteObject = 0x100B,
    kOpInitiateCapture = 0x100E,
    kOpGetPartialObject = 0x101B,
};
// What the camera may do beyond reading: delete (a writable card) and capture.
struct Abilities {
    bool writable = false;
    bool capture = false;
};

std::vector<uint16_t> supportedOperations(Abilities abilities);

struct DeviceIdentity {
    std::string manufacturer;
    std::string model;
    std::string version;
    std::string serial;
};

// `fault` is one of the DeviceInfo faults, or none.
std::vector<uint8_t> deviceInfoDataset(const DeviceIdentity& identity, const ObjectTree& tree,
                                       std::optional<FaultKind> fault = std::nullopt, Abilities abilities = {});
std::vector<uint8_t> storageIdsDataset();
std::vector<uint8_t> storageInfoDataset(const ObjectTree& tree, bool writable = false);
std::vector<uint8_t> objectHandlesDataset(std::span<const uint32_t> handles);
std::vector<uint8_t> objectInfoDataset(const CameraObject& object, bool writable = false);
// The LmTransferJob dataset of a 0x9010 answer.
std::vector<uint8_t> transferJobDataset(const TransferJob& job);

}  // namespace camsim
