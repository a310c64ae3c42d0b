/*
 * Turns each PTP operation into one ExecuteCommand call, which sends the command, moves the data
 * phase and collects the response. The operation methods build the command with MakeCommand, cap
 * the incoming data and, for lists and datasets, parse what arrived. Two results come back
 * separately: the returned status tells whether the exchange and any parsing worked, while
 * `response` holds the camera's own answer, so callers must check both. InitializeDevice has to
 * succeed before the first transaction, and CloseDevice undoes it in reverse order. The lock
 * covers creating, cancelling and releasing the device; ExecuteCommand does not take it.
 */
#include "PTPInitiator.h"

#include "FNFileUtils.h"
#include "FNLogger.h"
#include "FNStringConvert.h"
#include "PTPCodeNames.h"
#include "Ptpsock/PtpCodes.h"

#include "Ptpsock/TransportLoader.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace storage {

namespace {

// 1 MiB (1,048,576 bytes), passed to ExecuteCommand as `maxDataIn` by GetDeviceInfo.
constexpr uint64_t kMaxDeviceInfo = 1 << 20;
// Other datasets and handle lists, and whole objects (the transport's data limit).
constexpr uint64_t kMaxDataset = 1 << 20;
constexpr uint64_t kMaxObject = 64ull << 20;
// ExecuteCommand turns these two WaitAck sizes into 0, meaning no data phase. That must happen
// before the limit check, where 0xFFFFFFFF would otherwise count as an announcement of nearly 4
// GiB and cancel the transaction.
constexpr uint32_t kNoDataA = 0xFFFF0001;
constexpr uint32_t kNoDataB = 0xFFFFFFFF;
// A data phase at most this much beyond what was asked is read and dropped;
// beyond it the transaction is given up.
constexpr uint64_t kMaxDrainedExcess = 1 << 20;

// `cmd` starts zeroed, so parameters beyond the list stay 0; ExecuteCommand logs five of them
// whatever `paramCount` says. The list must fit `cmd.params`, since the loop does not check; the
// longest one used here has three entries.
PtpiCommand MakeCommand(uint16_t code, std::initializer_list<uint32_t> params) {
    PtpiCommand cmd{};
    cmd.opCode = code;
    cmd.paramCount = uint32_t(params.size());
    uint32_t i = 0;
    for (uint32_t p : params) cmd.params[i++] = p;
    return cmd;
}

}  // namespace

// The thread has to be finished before the device goes, because Run uses `m_device` without the
// lock. If Run already closed the device, CloseDevice finds null pointers and releases nothing
// twice.
FNPTPInitiator::~FNPTPInitiator() {
    StopAndJoin();
    CloseDevice();
}

void FNPTPInitiator::SetTransportDll(const FNWideString& path) {
    m_transportPath = BesideBundle(path);
    FN_LOG_INFO("SetTransportDll : Dll set to '%s'", Narrow(m_transportPath).Text());
}

// The first non-empty name stays for the life of the object; later calls only log an error.
void FNPTPInitiator::SetDeviceName(const FNWideString& path) {
    if (!m_deviceName.IsEmpty()) {
        FN_LOG_ERROR("Device name already set. No subsequent changes possible!");
        return;
    }
    m_deviceName = path;
    FN_LOG_INFO("Device name set to '%s'", Narrow(m_deviceName).Text());
}

// On failure the pointer concerned is reset to null, so CloseDevice will not release something
// that was never created. When only the device fails, `m_transport` stays loaded until CloseDevice
// releases it.
int32_t FNPTPInitiator::InitializeDevice() {
    Lock();
    FN_LOG_INFO("PtpiCreateTransport %s", Narrow(m_transportPath).Text());
    int32_t status = int32_t(loadTransportFramework(Narrow(m_transportPath).Text(), &m_transport));
    if (status != 0) {
        FN_LOG_ERROR("PtpiCreateTransport returned %s", PTPStatusName(status).Text());
        m_transport = nullptr;
        Unlock();
        return status;
    }
    FNWideString devicePath(m_deviceName.Text());
    status = int32_t(m_transport->vtbl->CreateDev(m_transport, devicePath.Text(), 0, &m_device));
    if (status != 0) {
        FN_LOG_ERROR("PtpiTransportCreateDev returned %s", PTPStatusName(status).Text());
        m_device = nullptr;
    }
    Unlock();
    return status;
}

// Runs the phases in fixed order: SendCmd, WriteData if there is `pBufferOut`, WaitAck for the
// incoming size, ReadData if that is not 0, then GetRsp. A return of 0 means the transaction
// completed, even if the camera refused the operation; that shows only in `pRsp->respCode`. `pRsp`
// must not be null. With no incoming data `pBufferIn` is left untouched.
int32_t FNPTPInitiator::ExecuteCommand(PtpiCommand* pCmd, PtpiResponse* pRsp, const PTPBuffer* pBufferOut,
                                       PTPBuffer* pBufferIn, uint64_t maxDataIn) {
    // Cleared before the first check, so a caller sees zeros rather than stale values after an
    // early failure.
    std::memset(pRsp, 0, sizeof *pRsp);
    if (!pCmd) {
        FN_LOG_ERROR("ExecuteCommand - PTPS_FAIL (invalid parameter pCmd)");
        return kPTPFail;
    }
    if (!m_device) {
        FN_LOG_ERROR("ExecuteCommand - PTPS_DEV_NOT_EXIST");
        return kPTPDevNotExist;
    }
    // The command goes with ID 0 (the transport numbers it); the log shows
    // the number it goes out with.
    const uint32_t transactionId = NextTransactionID(pCmd->opCode);
    FN_LOG_INFO("CMD Sent : %s (0x%08X) (TransID=0x%08X, NumParams=%d)",
                PTPOperationName(pCmd->opCode).Text(), pCmd->opCode, transactionId, int(pCmd->paramCount));
    FN_LOG_INFO("           Params 0x%08X 0x%08X 0x%08X 0x%08X 0x%08X", pCmd->params[0], pCmd->params[1],
                pCmd->params[2], pCmd->params[3], pCmd->params[4]);
    // Written into the caller's command, because the transport needs the size before the data
    // follows.
    if (pBufferOut) pCmd->dataOutSize = uint32_t(pBufferOut->GetSize());

    const PtpiDevVtbl* dev = m_device->vtbl;
    int32_t status = int32_t(dev->SendCmd(m_device, pCmd));
    if (status != 0) {
        FN_LOG_INFO("PtpiDevSendCmd returned error: %s", PTPStatusName(status).Text());
        return status;
    }
    if (pBufferOut) {
        // `size` goes in as the number of bytes offered and is compared afterwards with the
        // buffer's size: a partial write counts as a failure even when the call returned 0.
        uint64_t size = pBufferOut->GetSize();
        status = int32_t(dev->WriteData(m_device, pBufferOut->GetData(), &size));
        if (status == 0 && size != pBufferOut->GetSize()) status = kPTPFail;
        if (status != 0) {
            FN_LOG_INFO("PtpiDevWriteData returned error: %s", PTPStatusName(status).Text());
            return status;
        }
        FN_LOG_INFO("Data sent : %d bytes", int(pBufferOut->GetSize()));
    }

    uint32_t incoming = 0;
    status = int32_t(dev->WaitAck(m_device, &incoming));
    if (incoming == kNoDataA || incoming == kNoDataB) incoming = 0;
    if (status != 0) {
        FN_LOG_INFO("PtpiDevWaitAck returned error: %s", PTPStatusName(status).Text());
        return status;
    }
    // Operations without a data-in phase, such as DeleteObject, pass no buffer, so data announced
    // for them is an error. The test for 0 also protects Alloc, which asserts a size above 0.
    if (incoming != 0) {
        if (!pBufferIn) {
            FN_LOG_ERROR("ExecuteCommand - PTPS_FAIL (required parameter pBufferIn)");
            return kPTPFail;
        }
        if (incoming > maxDataIn) {
            FN_LOG_ERROR("ExecuteCommand - camera announced %u bytes, at most %llu expected", incoming,
                         static_cast<unsigned long long>(maxDataIn));
            // The subtraction cannot wrap, since `incoming` is larger here. With a limit of 1 MiB,
            // an announcement of exactly 2 MiB is still dropped and the device goes on; one byte
            // more cancels the transaction.
            if (incoming - maxDataIn <= kMaxDrainedExcess) {
                // Refused unread: the transport drops unread data before the
                // response, so the transaction still ends cleanly.
                status = int32_t(dev->GetRsp(m_device, pRsp));
                return status != 0 ? status : kPTPInvalidBufferSize;
            }
            // Waiting for gigabytes that may never come would hold the session
            // for ever while the camera answers probes: give the device up.
            status = int32_t(dev->CancelTransaction(m_device, 0xFFFFFFFF));
            FN_LOG_ERROR("ExecuteCommand - transaction cancelled (%s); the session ends",
                         PTPStatusName(status).Text());
            return kPTPFail;
        }
        status = pBufferIn->Alloc(incoming, nullptr);
        if (status != 0) {
            FN_LOG_ERROR("ExecuteCommand - memory allocation failed");
            return status;
        }
        uint64_t got = incoming;
        status = int32_t(dev->ReadData(m_device, pBufferIn->GetData(), &got));
        if (status == 0 && got != incoming) {
            // Fewer bytes than announced: the rest of the buffer would be garbage.
            FN_LOG_ERROR("ExecuteCommand - short data: %llu of %u bytes",
                         static_cast<unsigned long long>(got), incoming);
            status = kPTPFail;
        }
        if (status != 0) {
            FN_LOG_INFO("PtpiDevReadData returned error: %s", PTPStatusName(status).Text());
            return status;
        }
        FN_LOG_INFO("Data received : %d bytes", int(pBufferIn->GetSize()));
    }

    status = int32_t(dev->GetRsp(m_device, pRsp));
    if (status != 0) {
        FN_LOG_INFO("PtpiDevGetRsp returned error: %s", PTPStatusName(status).Text());
        return status;
    }
    FN_LOG_INFO("RSP Received : %s (0x%08X) (TransID=0x%08X, NumParams=%d)",
                PTPResponseName(pRsp->respCode).Text(), pRsp->respCode, pRsp->transactionId,
                int(pRsp->paramCount));
    FN_LOG_INFO("           Params 0x%08X 0x%08X 0x%08X 0x%08X 0x%08X", pRsp->params[0], pRsp->params[1],
                pRsp->params[2], pRsp->params[3], pRsp->params[4]);
    return 0;
}

// Keeps a count in step with the transport's numbering, for the log only. After 0xFFFFFFFE is
// handed out the counter reaches 0xFFFFFFFF and is set back to 1, so 0xFFFFFFFF is never returned
// and 0 is returned only for OpenSession.
uint32_t FNPTPInitiator::NextTransactionID(uint16_t opCode) {
    // The transport's numbering: OpenSession goes as 0 and starts again at 1.
    if (opCode == ptpwire::kOpOpenSession) {
        m_nextTransaction = 1;
        return 0;
    }
    uint32_t id = m_nextTransaction++;
    if (m_nextTransaction == 0xFFFFFFFF) m_nextTransaction = 1;
    return id;
}

int32_t FNPTPInitiator::GetDeviceInfo(PTPDeviceInfo& info, uint16_t& response) {
    PtpiCommand cmd = MakeCommand(ptpwire::kOpGetDeviceInfo, {});
    PtpiResponse rsp;
    PTPBuffer data;
    int32_t status = ExecuteCommand(&cmd, &rsp, nullptr, &data, kMaxDeviceInfo);
    if (status != 0) return status;
    // Set before parsing, so the caller has the camera's answer even when the dataset is refused.
    response = rsp.respCode;
    FNString problem;
    status = info.Parse(data, &problem);
    if (status != 0) FN_LOG_ERROR("GetDeviceInfo - DeviceInfo dataset refused: %s", problem.Text());
    return status;
}

// Asks for session ID 1. Returning 0 does not mean the session is open: `m_sessionOpen` is set
// only when the camera answers OK, and a second call while it is set fails without sending
// anything.
int32_t FNPTPInitiator::OpenSession(uint16_t& response) {
    if (m_sessionOpen) return kPTPFail;
    PtpiCommand cmd = MakeCommand(ptpwire::kOpOpenSession, {1});
    PtpiResponse rsp;
    int32_t status = ExecuteCommand(&cmd, &rsp, nullptr, nullptr, 0);
    if (status != 0) return status;
    response = rsp.respCode;
    if (response == ptpwire::kRspOk) m_sessionOpen = true;
    return 0;
}

int32_t FNPTPInitiator::CloseSession(uint16_t& response) {
    if (!m_sessionOpen) return kPTPFail;
    // Cleared before the command goes out, so a failed close is not sent again by CloseDevice.
    m_sessionOpen = false;
    PtpiCommand cmd = MakeCommand(ptpwire::kOpCloseSession, {});
    PtpiResponse rsp;
    int32_t status = ExecuteCommand(&cmd, &rsp, nullptr, nullptr, 0);
    if (status == 0) response = rsp.respCode;
    return status;
}

// The requested size is also the limit for the data phase: after asking for 4096 bytes, an
// announcement of 5000 is refused with kPTPInvalidBufferSize, while a shorter one is accepted.
// Callers must therefore take the length from `data`, not from `maxBytes`.
int32_t FNPTPInitiator::GetPartialObject(uint32_t handle, uint32_t offset, uint32_t maxBytes, PTPBuffer& data,
                                         uint16_t& response) {
    PtpiCommand cmd = MakeCommand(ptpwire::kOpGetPartialObject, {handle, offset, maxBytes});
    PtpiResponse rsp;
    int32_t status = ExecuteCommand(&cmd, &rsp, nullptr, &data, maxBytes);
    if (status == 0) response = rsp.respCode;
    return status;
}

wchar_t* FNPTPInitiator::CopyWideText(const FNWideString& text) {
    auto* copy = new wchar_t[size_t(text.Length()) + 1];
    std::copy(text.Text(), text.Text() + text.Length(), copy);
    copy[text.Length()] = 0;
    return copy;
}

// Takes the command by value because ExecuteCommand needs a pointer it may write through.
// `response` is changed only when the transaction completed, and the response parameters are
// dropped.
int32_t FNPTPInitiator::RunSimple(PtpiCommand cmd, PTPBuffer* data, uint64_t maxDataIn, uint16_t& response) {
    PtpiResponse rsp;
    int32_t status = ExecuteCommand(&cmd, &rsp, nullptr, data, maxDataIn);
    if (status == 0) response = rsp.respCode;
    return status;
}

// Reads into a local list first, so `values` keeps its old content if the transaction or the
// parsing fails. `response` may already be set by then.
int32_t FNPTPInitiator::GetU32Array(PtpiCommand cmd, std::vector<uint32_t>& values, uint16_t& response) {
    PTPBuffer data;
    int32_t status = RunSimple(cmd, &data, kMaxDataset, response);
    if (status != 0) return status;
    std::vector<uint32_t> read;
    PTPDataReader reader(data);
    status = reader.ReadArrayU32(read);
    if (status == 0) values = std::move(read);
    return status;
}

// Works for a type whose Parse accepts a PTPBuffer and returns a status. Unlike GetU32Array it
// parses straight into the caller's object, so do not rely on its content after a failure.
template <typename Dataset>
int32_t FNPTPInitiator::GetDataset(PtpiCommand cmd, Dataset& dataset, uint16_t& response) {
    PTPBuffer data;
    int32_t status = RunSimple(cmd, &data, kMaxDataset, response);
    if (status != 0) return status;
    return dataset.Parse(data);
}

int32_t FNPTPInitiator::GetStorageIDs(std::vector<uint32_t>& ids, uint16_t& response) {
    return GetU32Array(MakeCommand(ptpwire::kOpGetStorageIDs, {}), ids, response);
}

int32_t FNPTPInitiator::GetStorageInfo(uint32_t storageID, PTPStorageInfo& info, uint16_t& response) {
    return GetDataset(MakeCommand(ptpwire::kOpGetStorageInfo, {storageID}), info, response);
}

// Calls ExecuteCommand directly because the count travels in the response parameters, which
// RunSimple does not hand back. `response` is set before the parameter check, so it is valid even
// when that check returns kPTPFail.
int32_t FNPTPInitiator::GetNumObjects(uint32_t storageID, uint32_t formatCode, uint32_t association,
                                      uint32_t& count, uint16_t& response) {
    PtpiCommand cmd = MakeCommand(ptpwire::kOpGetNumObjects, {storageID, formatCode, association});
    PtpiResponse rsp;
    int32_t status = ExecuteCommand(&cmd, &rsp, nullptr, nullptr, 0);
    if (status != 0) return status;
    response = rsp.respCode;
    if (rsp.paramCount != 1) return kPTPFail;
    count = rsp.params[0];
    return 0;
}

int32_t FNPTPInitiator::GetObjectHandles(uint32_t storageID, uint32_t formatCode, uint32_t association,
                                         std::vector<uint32_t>& handles, uint16_t& response) {
    return GetU32Array(MakeCommand(ptpwire::kOpGetObjectHandles, {storageID, formatCode, association}),
                       handles, response);
}

int32_t FNPTPInitiator::GetObjectInfo(uint32_t handle, PTPObjectInfo& info, uint16_t& response) {
    return GetDataset(MakeCommand(ptpwire::kOpGetObjectInfo, {handle}), info, response);
}

int32_t FNPTPInitiator::GetObject(uint32_t handle, PTPBuffer& data, uint16_t& response) {
    return RunSimple(MakeCommand(ptpwire::kOpGetObject, {handle}), &data, kMaxObject, response);
}

int32_t FNPTPInitiator::DeleteObject(uint32_t handle, uint16_t& response) {
    return RunSimple(MakeCommand(ptpwire::kOpDeleteObject, {handle}), nullptr, 0, response);
}

int32_t FNPTPInitiator::InitiateCapture(uint32_t storageID, uint32_t formatCode, uint16_t& response) {
    return RunSimple(MakeCommand(ptpwire::kOpInitiateCapture, {storageID, formatCode}), nullptr, 0, response);
}

// Best effort during shutdown: neither the status nor the camera's answer can change what
// CloseDevice does next.
void FNPTPInitiator::SendCloseSession() {
    uint16_t ignored = 0;
    CloseSession(ignored);
}

// The order matters: closing the session still needs the device, and the device is released before
// the transport that created it. Pointers are cleared under the lock, so CancelAndRequestStop sees
// either a live device or null. Calling it again does nothing.
void FNPTPInitiator::CloseDevice() {
    Lock();
    if (m_sessionOpen) SendCloseSession();
    if (m_device) {
        m_device->vtbl->Release(m_device);
        m_device = nullptr;
    }
    if (m_transport) {
        m_transport->vtbl->Release(m_transport);
        m_transport = nullptr;
    }
    Unlock();
}

// Cancels before joining; otherwise Join could wait on a transaction that is still blocked in the
// transport.
void FNPTPInitiator::Stop() {
    CancelAndRequestStop();
    Join();
    FN_LOG_INFO("FNPTPInitiator terminated.");
}

// Can get the lock while Run is blocked in an ordinary transaction, because ExecuteCommand does
// not hold it. The lock keeps CloseDevice from releasing the device during the cancel.
void FNPTPInitiator::CancelAndRequestStop() {
    Lock();
    if (m_device) {
        int32_t status = int32_t(m_device->vtbl->CancelTransaction(m_device, 0xFFFFFFFF));
        FN_LOG_INFO("FNPTPInitiator::Stop -  PtpiDevCancelTransaction returned %s",
                    PTPStatusName(status).Text());
    }
    Unlock();
    RequestStop();
}

}  // namespace storage
