// The PTP datasets the camera sends in its data-in phases.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "FaultPlan.h"
#include "Ptpsock/PtpCodes.h"
#include "ObjectTree.h"
#include "TransferJobs.h"

namespace camsim {

// The operations the camera answers and the events it sends, from the shared table.
using ptpwire::kOpGetDeviceInfo;
using ptpwire::kOpOpenSession;
using ptpwire::kOpCloseSession;
using ptpwire::kOpGetStorageIDs;
using ptpwire::kOpGetStorageInfo;
using ptpwire::kOpGetNumObjects;
using ptpwire::kOpGetObjectHandles;
using ptpwire::kOpGetObjectInfo;
using ptpwire::kOpGetObject;
using ptpwire::kOpGetThumb;
using ptpwire::kOpDeleteObject;
using ptpwire::kOpInitiateCapture;
using ptpwire::kOpGetDevicePropDesc;
using ptpwire::kOpGetDevicePropValue;
using ptpwire::kOpSetDevicePropValue;
using ptpwire::kOpResetDevicePropValue;
using ptpwire::kOpGetPartialObject;
using ptpwire::kEventObjectAdded;
using ptpwire::kEventObjectRemoved;
using ptpwire::kEventDevicePropChanged;
using ptpwire::kEventCaptureComplete;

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
