// An in-memory camera behind the transport's device table: each operation answers from a table
// the test fills, and every command is recorded.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Ptpsock/PtpiTransport.h"

namespace kavrel::test {

struct FakeAnswer {
    uint16_t response = 0x2001;
    std::vector<uint8_t> data;        // the data-in phase
    uint32_t announced = 0xFFFFFFFF;  // the size the camera announces; default: data.size()
    std::vector<uint32_t> params;
    bool transportFails = false;
};

// Builds datasets as a camera sends them.
class DatasetBuilder {
public:
    DatasetBuilder& U16(uint16_t v);
    DatasetBuilder& U32(uint32_t v);
    DatasetBuilder& U64(uint64_t v);
    DatasetBuilder& String(const std::u16string& text);  // count byte covers the zero unit
    DatasetBuilder& U16Array(const std::vector<uint16_t>& values);
    DatasetBuilder& U32Array(const std::vector<uint32_t>& values);
    std::vector<uint8_t> bytes;
};

struct FakeObject {
    uint32_t handle = 0;
    uint32_t storage = 0x00010001;
    uint16_t format = 0x3801;
    uint32_t parent = 0;
    std::u16string name;
    std::vector<uint8_t> data;
    std::vector<uint8_t> thumbnail;
    std::u16string captureDate = u"20240102T030405";
};

class FakeCamera {
public:
    FakeCamera();
    ~FakeCamera();

    // A camera with these operations and storages; objects answer GetObjectHandles/Info/Object.
    void SetDeviceInfo(const std::vector<uint16_t>& operations, const std::u16string& model,
                       const std::vector<uint16_t>& properties = {});
    void SetStorages(const std::vector<uint32_t>& ids);
    void AddObject(const FakeObject& object);
    void RemoveObject(uint32_t handle);
    // Overrides the answer to an operation (for its every request).
    void Answer(uint16_t op, std::function<FakeAnswer(const PtpiCommand&)> answer);

    // Device property values (data bytes) for GetDevicePropValue/Desc; SetDevicePropValue changes them.
    std::map<uint16_t, std::vector<uint8_t>> properties;
    // Every data-out phase written, with its operation.
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> written;
    // An event for the event thread: waits return queued events first, then the abort.
    void PushEvent(const PtpiEvent& event);
    // How often the event thread began to wait: once more than the events it took means it is idle.
    size_t EventWaits();

    PtpiTransport* Transport() { return &m_transport.base; }
    const std::vector<uint8_t>& DeviceInfoBytes() const { return m_deviceInfo; }
    size_t CountOf(uint16_t op) const;
    const std::vector<PtpiCommand>& Commands() const { return m_commands; }
    bool Released() const { return m_released; }
    std::wstring OpenedPath() const { return m_openedPath; }

private:
    struct Dev {
        PtpiDev base;
        FakeCamera* owner;
    };
    struct TransportHolder {
        PtpiTransport base;
        FakeCamera* owner;
    };
    FakeAnswer Respond(const PtpiCommand& cmd);
    static PtpiStatus Release(PtpiDev*);
    static PtpiStatus SendCmd(PtpiDev*, const PtpiCommand*);
    static PtpiStatus WriteData(PtpiDev*, const void*, uint64_t*);
    static PtpiStatus WaitAck(PtpiDev*, uint32_t*);
    static PtpiStatus ReadData(PtpiDev*, void*, uint64_t*);
    static PtpiStatus GetRsp(PtpiDev*, PtpiResponse*);
    static PtpiStatus Cancel(PtpiDev*, uint32_t);
    static PtpiStatus WaitEvent(PtpiDev*, PtpiEvent*);
    static PtpiStatus AbortWait(PtpiDev*);
    static PtpiStatus TransportRelease(PtpiTransport*);
    static PtpiStatus CreateDev(PtpiTransport*, const wchar_t*, uint32_t, PtpiDev**);

    static const PtpiDevVtbl kDevVtbl;
    static const PtpiTransportVtbl kTransportVtbl;
    Dev m_dev{{&kDevVtbl}, this};
    TransportHolder m_transport{{&kTransportVtbl}, this};

    std::vector<uint8_t> m_deviceInfo;
    std::vector<uint32_t> m_storages;
    std::map<uint32_t, FakeObject> m_objects;
    std::map<uint16_t, std::function<FakeAnswer(const PtpiCommand&)>> m_answers;
    std::vector<PtpiCommand> m_commands;
    FakeAnswer m_current;
    size_t m_readOffset = 0;
    bool m_released = false;
    std::wstring m_openedPath;
    std::mutex m_eventMutex;
    std::condition_variable m_eventReady;
    std::deque<PtpiEvent> m_events;
    bool m_abortPending = false;
    size_t m_eventWaits = 0;

public:
    bool failCreate = false;
    // As the real transport: after a transport failure the device object fails every later step
    // until the transport creates a new one.
    bool deviceDiesOnFailure = false;
    size_t Creations() const { return m_creations; }

private:
    bool m_dead = false;
    size_t m_creations = 0;
};

}  // namespace kavrel::test
