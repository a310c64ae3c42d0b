// Feeds camera bytes to every dataset and property parser, as an event container, and as a
// client's pass-through record and command container: none may read or write past them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "CPTPHandler.h"
#include "ModuleCallbacks.h"
#include "PropertyValues.h"
#include "PtpDatasets.h"

namespace {

// A camera that accepts every command and answers every data-in phase with the fuzzer's bytes.
struct EchoCamera {
    PtpiDev dev;
    const std::vector<uint8_t>* data;
    size_t offset;
};
EchoCamera* Self(PtpiDev* d) { return reinterpret_cast<EchoCamera*>(d); }
PtpiStatus Ok(PtpiDev*) { return 0; }
PtpiStatus SendCmd(PtpiDev* d, const PtpiCommand*) {
    Self(d)->offset = 0;
    return 0;
}
PtpiStatus WriteData(PtpiDev*, const void*, uint64_t*) { return 0; }
PtpiStatus WaitAck(PtpiDev* d, uint32_t* size) {
    *size = uint32_t(Self(d)->data->size());
    return 0;
}
PtpiStatus ReadData(PtpiDev* d, void* buffer, uint64_t* size) {
    EchoCamera* self = Self(d);
    uint64_t n = std::min<uint64_t>(*size, self->data->size() - self->offset);
    if (n > 0) std::memcpy(buffer, self->data->data() + self->offset, size_t(n));
    self->offset += size_t(n);
    *size = n;
    return 0;
}
PtpiStatus GetRsp(PtpiDev* d, PtpiResponse* rsp) {
    *rsp = {};
    rsp->respCode = kavrel::kRspOk;
    rsp->paramCount = Self(d)->data->empty() ? 0 : Self(d)->data->front();  // the camera's claim, any size
    rsp->paramCount = std::min<uint32_t>(rsp->paramCount, 5);
    return 0;
}
PtpiStatus Cancel(PtpiDev*, uint32_t) { return 0; }
PtpiStatus WaitEvent(PtpiDev*, PtpiEvent*) { return 1; }
const PtpiDevVtbl kDevVtbl = {nullptr,  Ok,     SendCmd, WriteData, WaitAck,
                              ReadData, GetRsp, Cancel,  WaitEvent, Ok};

EchoCamera g_camera{{&kDevVtbl}, nullptr, 0};
PtpiStatus CreateDev(PtpiTransport*, const wchar_t*, uint32_t, PtpiDev** dev) {
    *dev = &g_camera.dev;
    return 0;
}
PtpiStatus Released(PtpiTransport*) { return 0; }
const PtpiTransportVtbl kTransportVtbl = {nullptr, Released, nullptr, CreateDev, nullptr,
                                          nullptr, nullptr,  nullptr, nullptr};
PtpiTransport g_transport{&kTransportVtbl};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes, so that a read past them is caught.
    std::vector<uint8_t> bytes(data, data + size);
    kavrel::DeviceInfoRecord device;
    kavrel::ParseDeviceInfo(bytes.data(), bytes.size(), device);
    kavrel::StorageRecord storage;
    kavrel::ParseStorageInfo(bytes.data(), bytes.size(), storage);
    kavrel::ObjectInfoRecord object;
    kavrel::ParseObjectInfo(bytes.data(), bytes.size(), object);
    std::vector<uint32_t> handles;
    kavrel::ParseHandleArray(bytes.data(), bytes.size(), handles);
    kavrel::ParsePropertyString(bytes.data(), bytes.size());
    kavrel::ParsePropertyU16(bytes.data(), bytes.size());

    PtpiEvent event{};
    if (!bytes.empty()) std::memcpy(&event, bytes.data(), std::min(sizeof event, bytes.size()));
    kavrel::EventContainerBytes(kavrel::EventContainer(event));

    // The same bytes as a client's pass-through record (and as what the camera answers to it),
    // and as a command container.
    g_camera.data = &bytes;
    kavrel::gTransport = &g_transport;
    kavrel::CPTPHandler handler(1, L"ptpip://fuzz");
    kavrel::PTPPrivInfo record;
    record.handler = &handler;
    ICAObjectInfo info;
    info.type = kICADevice;
    info.privateData = &record;
    std::vector<uint8_t> passRecord = bytes;
    ICAObjectSendMessagePB pb;
    pb.message = {ICAFourCC("pass"), 0, passRecord.empty() ? nullptr : passRecord.data(),
                  uint32_t(passRecord.size()), 0};
    kavrel::_ICD_SendMessage(&info, &pb, nullptr);
    orvel::Value::Dictionary dictionary{{"ICPTPCommandBuffer", bytes}};
    pb.message = {ICAFourCC("pas2"), 0, &dictionary, 0, 0};
    kavrel::_ICD_SendMessage(&info, &pb, nullptr);
    kavrel::gTransport = nullptr;
    return 0;
}
