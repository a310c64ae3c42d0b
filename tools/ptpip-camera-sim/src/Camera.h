// The camera's answers to PTP operations, apart from the connection: what
// response, which data-in phase, and which fault strikes. One PTP session at
// a time; the object tree, delivered objects and faults live as long as the
// simulator.
#pragma once

#include <Ptpsock/PtpipPacket.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "Datasets.h"
#include "DeviceProperties.h"
#include "FaultPlan.h"
#include "ObjectTree.h"
#include "OperationLog.h"
#include "TransferJobs.h"

namespace camsim {

// Bytes of one object's file to send as the data-in phase.
struct ObjectData {
    std::filesystem::path file;
    uint32_t fileSize = 0;  // the size the camera announced; a file that changed is an error
    uint32_t offset = 0;
    uint32_t length = 0;
    uint32_t padding = 0;      // zero bytes sent after the file's bytes (a fault)
    uint32_t dripPiece = 0;    // with a drip fault: sent this many bytes at a time,
    uint32_t dripPauseMs = 0;  // this far apart
};

struct Reply {
    bool stall = false;           // answer nothing from now on
    bool probesAnswered = false;  // while stalled: a camera that seems alive
    uint16_t code = kRspOk;
    std::vector<uint32_t> params;
    std::optional<std::vector<uint8_t>> dataset;  // a dataset data-in phase
    std::optional<ObjectData> object;             // or an object data-in phase
    std::optional<DataFault> dataFault;           // strikes inside the object data
};

// The card behind the tree: the folder it follows and what may change it.
struct Card {
    std::optional<std::filesystem::path> folder;         // the object list follows it when set
    bool writable = false;                               // DeleteObject removes files from it
    std::optional<std::filesystem::path> captureSample;  // InitiateCapture copies it into the folder
    uint32_t capacity = 0;                               // files the card holds; 0: no limit
};

class Camera {
public:
    Camera(ObjectTree tree, DeviceIdentity identity, FaultPlan& faults, Card card = {},
           DeviceProperties properties = {});

    // A new initiator connection: no session is open.
    void connectionOpened();
    // Answers one request; fills `record` with the operation's log fields. `dataOut` is the
    // request's data-out phase (SetDevicePropValue is the one operation that takes one).
    Reply handle(const ptpip::OperationRequest& request, OperationRecord& record,
                 std::span<const uint8_t> dataOut = {});
    // Looks at the card's folder again; its changes become events.
    void followFolder() { follow(); }
    // The events due since the last call, in order, for the event connection.
    std::vector<ptpip::Event> takeEvents();

    const ObjectTree& tree() const { return tree_; }
    FaultPlan& faults() { return faults_; }

private:
    Reply deviceInfo();
    Reply openSession(uint32_t sessionId);
    Reply storageInfo(uint32_t storageId);
    Reply objectHandles(uint32_t storageId, uint32_t format, uint32_t parent);
    // GetNumObjects: the count of what GetObjectHandles would list, as the response parameter.
    Reply objectCount(uint32_t storageId, uint32_t format, uint32_t parent);
    Reply objectInfo(uint32_t handle);
    Reply thumbnail(uint32_t handle);
    Reply objectData(uint32_t handle, uint64_t offset, uint64_t maxLength, bool partial,
                     OperationRecord& record);
    Reply transferJob(uint32_t jobResult, OperationRecord& record);
    Reply deleteObject(uint32_t handle, OperationRecord& record);
    Reply capture(uint32_t storageId, uint32_t transaction, OperationRecord& record);
    Reply propertyValue(uint16_t code);
    Reply setProperty(uint16_t code, std::span<const uint8_t> dataOut);
    // Brings the object list up to the card's folder; what changed is announced.
    void follow();
    Abilities abilities() const {
        return {card_.writable, card_.captureSample.has_value(), properties_.codes()};
    }

    ObjectTree tree_;
    DeviceIdentity identity_;
    FaultPlan& faults_;
    Card card_;
    DeviceProperties properties_;
    std::vector<ptpip::Event> events_;
    TransferJobs jobs_;
    uint32_t sessionId_ = 0;  // 0: no session
};

}  // namespace camsim
