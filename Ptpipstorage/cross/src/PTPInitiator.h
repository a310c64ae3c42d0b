// The storage server's PTP initiator: loads the PTP-over-TCP transport, opens
// one camera's device object and runs PTP transactions on it, logging every step.
#pragma once

#include "FNThread.h"
#include "PTPBuffer.h"
#include "PTPDatasets.h"
#include "Ptpipstorage/FNString.h"

#include <Ptpsock/PtpCodes.h>
#include <Ptpsock/PtpiTransport.h>

#include <cstdint>
#include <vector>

namespace storage {

constexpr int32_t kPTPDevNotExist = int32_t(0x80070037);
constexpr int32_t kPTPInvalidBufferSize = int32_t(0x80070057);

class FNPTPInitiator : public FNThread {
public:
    FNPTPInitiator() = default;
    ~FNPTPInitiator() override;

    void SetTransportDll(const FNWideString& path);
    void SetDeviceName(const FNWideString& path);
    FNWideString GetDeviceName() const { return m_deviceName; }
    int32_t GetStatus() const { return m_status; }
    // A new array (delete[] by the receiver) of the text and a terminating zero.
    static wchar_t* CopyWideText(const FNWideString& text);

    int32_t InitializeDevice();
    // One transaction. A data-in phase larger than `maxDataIn` is refused
    // before anything is allocated: the camera's length is not trusted. A
    // little more is dropped (kPTPInvalidBufferSize, the device goes on);
    // far more cancels the transaction and ends the device (kPTPFail).
    int32_t ExecuteCommand(PtpiCommand* pCmd, PtpiResponse* pRsp, const PTPBuffer* pBufferOut,
                           PTPBuffer* pBufferIn, uint64_t maxDataIn);

    int32_t GetDeviceInfo(PTPDeviceInfo& info, uint16_t& response);
    int32_t OpenSession(uint16_t& response);
    int32_t CloseSession(uint16_t& response);
    int32_t GetPartialObject(uint32_t handle, uint32_t offset, uint32_t maxBytes, PTPBuffer& data,
                             uint16_t& response);

    int32_t GetStorageIDs(std::vector<uint32_t>& ids, uint16_t& response);
    int32_t GetStorageInfo(uint32_t storageID, PTPStorageInfo& info, uint16_t& response);
    // The count is the response's one parameter; kPTPFail for any other number of them.
    int32_t GetNumObjects(uint32_t storageID, uint32_t formatCode, uint32_t association, uint32_t& count,
                          uint16_t& response);
    int32_t GetObjectHandles(uint32_t storageID, uint32_t formatCode, uint32_t association,
                             std::vector<uint32_t>& handles, uint16_t& response);
    int32_t GetObjectInfo(uint32_t handle, PTPObjectInfo& info, uint16_t& response);
    // The whole object, up to the transport's data limit (64 MiB).
    int32_t GetObject(uint32_t handle, PTPBuffer& data, uint16_t& response);
    int32_t DeleteObject(uint32_t handle, uint16_t& response);
    int32_t InitiateCapture(uint32_t storageID, uint32_t formatCode, uint16_t& response);

    void CloseDevice();
    // From another thread: cancels the transaction in progress and waits for Run to end.
    void Stop();
    // The same without the wait.
    void CancelAndRequestStop();

    // The generic session: opens the device, reads its DeviceInfo, opens a
    // session and logs the camera's events until stopped (m_status tells how
    // it went). The storage server replaces it with the transfer-job loop.
    void Run() override;

protected:
    FNWideString m_transportPath;
    PtpiTransport* m_transport = nullptr;
    FNWideString m_deviceName;
    PtpiDev* m_device = nullptr;
    bool m_sessionOpen = false;
    int32_t m_status = 0;

private:
    void SendCloseSession();
    int32_t RunSimple(PtpiCommand cmd, PTPBuffer* data, uint64_t maxDataIn, uint16_t& response);
    int32_t GetU32Array(PtpiCommand cmd, std::vector<uint32_t>& values, uint16_t& response);
    template <typename Dataset>
    int32_t GetDataset(PtpiCommand cmd, Dataset& dataset, uint16_t& response);
    // The number the transport gives the next transaction, for the log.
    uint32_t NextTransactionID(uint16_t opCode);

    uint32_t m_nextTransaction = 1;
};

}  // namespace storage
