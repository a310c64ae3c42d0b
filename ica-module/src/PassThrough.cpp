// Pass-through: any PTP transaction an Image Capture client composes, in the fixed record form
// ('pass') and the dictionary form ('pas2'). Counts the client gives are checked before anything
// is sent; what the camera answers lands only in the room the client gave.
#include <algorithm>

#include "CPTPHandler.h"
#include "PtpDataset.h"

namespace kavrel {
namespace {

enum : uint32_t { kModeDataOut = 0, kModeDataIn = 1, kModeNoData = 2 };
constexpr size_t kCommandHeader = 12;
constexpr uint32_t kMaxCommandParams = 5;

uint32_t LE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

ICAError CPTPHandler::PassThrough(ICAPTPPassThroughPB& record) {
    if (record.numOfInputParams > 4) return kICAParamError;
    if (record.dataUsageMode != kModeDataOut && record.dataUsageMode != kModeDataIn &&
        record.dataUsageMode != kModeNoData)
        return kICAParamError;
    orvel::RecursiveMutexLock lock(m_lock);
    if (!SessionReady()) return kICACommunicationErr;
    PtpiCommand cmd{};
    cmd.opCode = uint16_t(record.commandCode);
    cmd.dataOutSize = record.dataUsageMode == kModeDataOut ? record.dataSize : 0;
    cmd.paramCount = record.numOfInputParams;
    std::copy(record.params, record.params + record.numOfInputParams, cmd.params);
    if (mDevice->vtbl->SendCmd(mDevice, &cmd) != 0) return TransportFailed();
    uint32_t incoming = 0;
    if (record.dataUsageMode == kModeDataOut) {
        uint64_t written = record.dataSize;
        if (mDevice->vtbl->WriteData(mDevice, record.data, &written) != 0 || written != record.dataSize)
            return TransportFailed();
    }
    if (mDevice->vtbl->WaitAck(mDevice, &incoming) != 0) return TransportFailed();
    if (record.dataUsageMode == kModeDataIn && incoming != 0) {
        // Only what fits the record's data is read; the transport drops the rest before the response.
        uint64_t size = std::min<uint64_t>(incoming, record.dataSize);
        if (size > 0 && mDevice->vtbl->ReadData(mDevice, record.data, &size) != 0) return TransportFailed();
        record.dataSize = uint32_t(size);
    }
    PtpiResponse rsp{};
    if (mDevice->vtbl->GetRsp(mDevice, &rsp) != 0) return TransportFailed();
    record.resultCode = rsp.respCode;
    if (rsp.respCode == kRspOk) {
        // The record holds four parameters: more are cut.
        record.numOfOutputParams = std::min<uint32_t>(rsp.paramCount, 4);
        std::copy(rsp.params, rsp.params + record.numOfOutputParams, record.params);
    }
    return kICANoError;
}

ICAError CPTPHandler::PassThrough_v2(orvel::Value::Dictionary& dictionary, const orvel::Data& command,
                                     const orvel::Data* dataOut) {
    // The command container must hold its header, lie within the data and carry at most five
    // parameters, or nothing is sent.
    if (command.size() < kCommandHeader) return kICAParamError;
    const uint32_t length = LE32(command.data());
    if (length < kCommandHeader || length > command.size() ||
        (length - kCommandHeader) / 4 > kMaxCommandParams)
        return kICAParamError;
    PtpiCommand cmd{};
    cmd.opCode = uint16_t(command[6] | command[7] << 8);
    cmd.paramCount = (length - kCommandHeader) / 4;
    for (uint32_t i = 0; i < cmd.paramCount; ++i)
        cmd.params[i] = LE32(command.data() + kCommandHeader + 4 * i);
    const bool sending = dataOut && !dataOut->empty();
    if (sending && dataOut->size() > UINT32_MAX) return kICAParamError;
    cmd.dataOutSize = sending ? uint32_t(dataOut->size()) : 0;

    orvel::RecursiveMutexLock lock(m_lock);
    if (!SessionReady()) return kICACommunicationErr;
    if (mDevice->vtbl->SendCmd(mDevice, &cmd) != 0) return TransportFailed();
    uint32_t incoming = 0;
    if (sending) {
        uint64_t written = dataOut->size();
        if (mDevice->vtbl->WriteData(mDevice, dataOut->data(), &written) != 0 || written != dataOut->size() ||
            mDevice->vtbl->WaitAck(mDevice, &incoming) != 0)
            return TransportFailed();
    } else {
        if (mDevice->vtbl->WaitAck(mDevice, &incoming) != 0) return TransportFailed();
        if (incoming != 0) {
            orvel::Data received;
            try {
                if (incoming > kMaxDataset) throw std::bad_alloc();
                received.resize(incoming);
            } catch (const std::bad_alloc&) {
                mDevice->vtbl->CancelTransaction(mDevice, 0xFFFFFFFF);
                return kICAMemoryFull;
            }
            uint64_t size = received.size();
            if (mDevice->vtbl->ReadData(mDevice, received.data(), &size) != 0) return TransportFailed();
            received.resize(size_t(size));
            dictionary.insert_or_assign("ICPTPDataInBuffer", std::move(received));
        }
    }
    PtpiResponse rsp{};
    if (mDevice->vtbl->GetRsp(mDevice, &rsp) != 0) return TransportFailed();
    // The transport's response holds five parameters at most.
    const uint32_t count = std::min<uint32_t>(rsp.paramCount, 5);
    orvel::Data response;
    PutLE(response, 12 + 4 * count, 4);
    PutLE(response, 3, 2);
    PutLE(response, rsp.respCode, 2);
    PutLE(response, rsp.transactionId, 4);
    for (uint32_t i = 0; i < count; ++i) PutLE(response, rsp.respCode == kRspOk ? rsp.params[i] : 0, 4);
    dictionary.insert_or_assign("ICPTPResponseBuffer", std::move(response));
    return kICANoError;
}

}  // namespace kavrel
