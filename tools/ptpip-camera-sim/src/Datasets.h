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
                                       std::optional<FaultKind> fault = std::nullopt,
                                       const Abilities& abilities = {});
std::vector<uint8_t> storageIdsDataset();
std::vector<uint8_t> storageInfoDataset(const ObjectTree& tree, bool writable = false);
std::vector<uint8_t> objectHandlesDataset(std::span<const uint32_t> handles);
std::vector<uint8_t> objectInfoDataset(const CameraObject& object, bool writable = false);
// The LmTransferJob dataset of a 0x9010 answer.
std::vector<uint8_t> transferJobDataset(const TransferJob& job);

}  // namespace camsim
