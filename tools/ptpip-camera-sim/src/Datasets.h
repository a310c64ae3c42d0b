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
    kOpGetDevicePropDesc = 0x1014,
    kOpGetDevicePropValue = 0x1015,
    kOpSetDevicePropValue = 0x1016,
    kOpResetDevicePropValue = 0x1017,
    kOpGetPartialObject = 0x101B,
};
// Events the camera sends on its event connection.
enum : uint16_t {
    kEventObjectAdded = 0x4002,
    kEventObjectRemoved = 0x4003,
    kEventDevicePropChanged = 0x4006,
    kEventCaptureComplete = 0x400D,
};
// What the camera may do beyond reading: delete (a writable card), capture, and the device
// properties it lists (with their four operations when there is any).
struct Abilities {
    bool writable = false;
    bool capture = false;
    std::vector<uint16_t> properties;
};

std::vector<uint16_t> supportedOperations(const Abilities& abilities);
std::vector<uint16_t> supportedEvents(const Abilities& abilities);

struct DeviceIdentity {
    std::string manufacturer;
    std::string model;
    std::string version;
    std::string serial;
};

// `fault` is one of the DeviceInfo faults, or none.
std::vector<uint8_t> deviceInfoDataset(const DeviceIdentity& identity, const ObjectTree& tree,
                                       std::optional<FaultKind> fault = std::nullopt, const Abilities& abilities = {});
std::vector<uint8_t> storageIdsDataset();
std::vector<uint8_t> storageInfoDataset(const ObjectTree& tree, bool writable = false);
std::vector<uint8_t> objectHandlesDataset(std::span<const uint32_t> handles);
std::vector<uint8_t> objectInfoDataset(const CameraObject& object, bool writable = false);
// The LmTransferJob dataset of a 0x9010 answer.
std::vector<uint8_t> transferJobDataset(const TransferJob& job);

}  // namespace camsim
