/*
 * Plays a PTP camera in memory behind the transport's function tables. SendCmd records a command
 * and has Respond answer it at once, from a test's override or from the stored objects, storages
 * and properties. The answer stays in m_current, from which WaitAck, ReadData and GetRsp hand out
 * their parts, so SendCmd has to come first in an exchange. Events take a separate path:
 * PushEvent, WaitEvent and AbortWait share a queue, a wait counter and an abort flag under one
 * mutex, because the event thread runs beside the test.
 */
#include "FakeCamera.h"

#include <algorithm>
#include <cstring>

#include "Ptpsock/PtpiStatus.h"

namespace kavrel::test {

// PTP datasets are little-endian, so 0x4002 is stored as 02 40. The wider integers are built from
// this method, low half first.
DatasetBuilder& DatasetBuilder::U16(uint16_t v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
    return *this;
}

DatasetBuilder& DatasetBuilder::U32(uint32_t v) {
    U16(uint16_t(v));
    return U16(uint16_t(v >> 16));
}

DatasetBuilder& DatasetBuilder::U64(uint64_t v) {
    U32(uint32_t(v));
    return U32(uint32_t(v >> 32));
}

// An empty string is a single zero byte, without a terminator. Otherwise the count includes the
// terminator: "Card" gives 5, four units and a zero unit, 11 bytes in all. The count is one byte,
// so a text may have at most 254 units.
DatasetBuilder& DatasetBuilder::String(const std::u16string& text) {
    if (text.empty()) {
        bytes.push_back(0);
        return *this;
    }
    bytes.push_back(uint8_t(text.size() + 1));
    for (char16_t unit : text) U16(uint16_t(unit));
    return U16(0);
}

DatasetBuilder& DatasetBuilder::U16Array(const std::vector<uint16_t>& values) {
    U32(uint32_t(values.size()));
    for (uint16_t v : values) U16(v);
    return *this;
}

DatasetBuilder& DatasetBuilder::U32Array(const std::vector<uint32_t>& values) {
    U32(uint32_t(values.size()));
    for (uint32_t v : values) U32(v);
    return *this;
}

// The entries are matched by position, so their order must follow the table's declaration. The
// null places have no function behind them and must not be called.
const PtpiDevVtbl FakeCamera::kDevVtbl = {nullptr,  Release, SendCmd, WriteData, WaitAck,
                                          ReadData, GetRsp,  Cancel,  WaitEvent, AbortWait};
const PtpiTransportVtbl FakeCamera::kTransportVtbl = {nullptr, TransportRelease, nullptr, CreateDev, nullptr,
                                                      nullptr, nullptr,          nullptr, nullptr};

FakeCamera::FakeCamera() {
    // This is only what the camera announces. Respond does not consult the list and also answers
    // operations outside it, such as 0x100B.
    SetDeviceInfo({0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1007, 0x1008, 0x1009, 0x100A, 0x101B},
                  u"Fake camera");
    SetStorages({0x00010001});
}

FakeCamera::~FakeCamera() = default;

void FakeCamera::SetDeviceInfo(const std::vector<uint16_t>& operations, const std::u16string& model,
                               const std::vector<uint16_t>& properties) {
    // The fields follow the order of PTP's DeviceInfo and carry no tags, so a reader finds each
    // one by what precedes it. Empty strings and arrays must still write their zero count.
    DatasetBuilder b;
    b.U16(100)
        .U32(6)
        .U16(100)
        .String(u"")
        .U16(0)
        .U16Array(operations)
        .U16Array({0x4002})
        .U16Array(properties)
        .U16Array({})
        .U16Array({0x3801})
        .String(u"Orvel")
        .String(model)
        .String(u"1.0")
        .String(u"0001");
    m_deviceInfo = b.bytes;
}

void FakeCamera::SetStorages(const std::vector<uint32_t>& ids) { m_storages = ids; }

// An object with a handle already in use replaces the earlier one.
void FakeCamera::AddObject(const FakeObject& object) { m_objects[object.handle] = object; }

void FakeCamera::RemoveObject(uint32_t handle) { m_objects.erase(handle); }

void FakeCamera::Answer(uint16_t op, std::function<FakeAnswer(const PtpiCommand&)> answer) {
    m_answers[op] = std::move(answer);
}

size_t FakeCamera::CountOf(uint16_t op) const {
    return size_t(std::count_if(m_commands.begin(), m_commands.end(),
                                [op](const PtpiCommand& c) { return c.opCode == op; }));
}

FakeAnswer FakeCamera::Respond(const PtpiCommand& cmd) {
    // An override comes before everything else, so it also replaces side effects such as the
    // deletion under 0x100B.
    if (auto it = m_answers.find(cmd.opCode); it != m_answers.end()) return it->second(cmd);
    FakeAnswer a;
    // The first parameter is looked up as a handle for every operation, and only the cases that
    // take a handle use the result.
    const uint32_t p0 = cmd.params[0];
    auto object = m_objects.find(p0);
    switch (cmd.opCode) {
        case 0x1001:
            a.data = m_deviceInfo;
            break;
        case 0x1002:
        case 0x1003:
        case 0x100E:
            break;
        case 0x1004:
            a.data = DatasetBuilder().U32Array(m_storages).bytes;
            break;
        case 0x1005:
            a.data = DatasetBuilder()
                         .U16(3)
                         .U16(2)
                         .U16(0)
                         .U64(1 << 30)
                         .U64(1 << 29)
                         .U32(100)
                         .String(u"Card")
                         .String(u"CARD")
                         .bytes;
            break;
        case 0x1006: {
            a.params = {uint32_t(m_objects.size())};
            break;
        }
        // The map is ordered, so the handles come out ascending.
        case 0x1007: {
            std::vector<uint32_t> handles;
            for (const auto& [handle, o] : m_objects) {
                bool storageMatches = p0 == 0xFFFFFFFF || o.storage == p0;
                // Parent 0 together with all storages applies no parent filter, and 0xFFFFFFFF
                // asks for the top level, whose objects have parent 0. Other values name a folder:
                // parent 1 lists the objects inside handle 1. Parent 0 with one particular storage
                // ends in the last branch and so gives the top level too.
                bool parentMatches = cmd.params[2] == 0 && p0 == 0xFFFFFFFF ? true
                                     : cmd.params[2] == 0xFFFFFFFF          ? o.parent == 0
                                                                            : o.parent == cmd.params[2];
                if (storageMatches && parentMatches) handles.push_back(handle);
            }
            a.data = DatasetBuilder().U32Array(handles).bytes;
            break;
        }
        case 0x1008:
            if (object == m_objects.end()) {
                a.response = 0x2009;
                break;
            }
            // The order is that of PTP's ObjectInfo. The sizes come from the object's own bytes,
            // while the picture dimensions are the same for each object. The field after the
            // parent is 1 for a folder, format 0x3001.
            a.data = DatasetBuilder()
                         .U32(object->second.storage)
                         .U16(object->second.format)
                         .U16(0)
                         .U32(uint32_t(object->second.data.size()))
                         .U16(0x3808)
                         .U32(uint32_t(object->second.thumbnail.size()))
                         .U32(160)
                         .U32(120)
                         .U32(640)
                         .U32(480)
                         .U32(24)
                         .U32(object->second.parent)
                         .U16(object->second.format == 0x3001 ? 1 : 0)
                         .U32(0)
                         .U32(0)
                         .String(object->second.name)
                         .String(object->second.captureDate)
                         .String(u"")
                         .String(u"")
                         .bytes;
            break;
        case 0x1009:
            if (object == m_objects.end())
                a.response = 0x2009;
            else
                a.data = object->second.data;
            break;
        case 0x100A:
            // A missing object and an object without a thumbnail get the same response.
            if (object == m_objects.end() || object->second.thumbnail.empty())
                a.response = 0x2010;
            else
                a.data = object->second.thumbnail;
            break;
        case 0x100B:
            if (object == m_objects.end())
                a.response = 0x2009;
            else
                m_objects.erase(object);
            break;
        case 0x101B: {
            if (object == m_objects.end()) {
                a.response = 0x2009;
                break;
            }
            const auto& data = object->second.data;
            // The offset is cut to the data first, so the subtraction in the next line cannot
            // wrap. With 20 bytes, offset 12 and length 100 give 8 bytes; an offset of 50 gives
            // none. The response parameter reports the number sent.
            size_t from = std::min<size_t>(cmd.params[1], data.size());
            size_t n = std::min<size_t>(cmd.params[2], data.size() - from);
            a.data.assign(data.begin() + long(from), data.begin() + long(from + n));
            a.params = {uint32_t(n)};
            break;
        }
        // Both operations return the stored bytes as they are, so a test that needs a full
        // descriptor must put one into properties.
        case 0x1014:
        case 0x1015:
            if (auto value = properties.find(uint16_t(p0)); value != properties.end())
                a.data = value->second;
            else
                a.response = 0x200A;
            break;
        // Only the property's existence is checked here, because the new value arrives later, in
        // WriteData.
        case 0x1016:
        case 0x1017:
            if (!properties.count(uint16_t(p0))) a.response = 0x200A;
            break;
        default:
            a.response = 0x2005;
    }
    return a;
}

// The lock is needed because the event thread raises the counter while the test reads it.
size_t FakeCamera::EventWaits() {
    std::lock_guard lock(m_eventMutex);
    return m_eventWaits;
}

void FakeCamera::PushEvent(const PtpiEvent& event) {
    std::lock_guard lock(m_eventMutex);
    m_events.push_back(event);
    m_eventReady.notify_all();
}

PtpiStatus FakeCamera::Release(PtpiDev* dev) {
    // The cast relies on base being the first member of Dev, so both have the same address. The
    // device is a member of the camera, so a release only sets a flag and frees nothing.
    reinterpret_cast<Dev*>(dev)->owner->m_released = true;
    return 0;
}

PtpiStatus FakeCamera::SendCmd(PtpiDev* dev, const PtpiCommand* cmd) {
    FakeCamera* self = reinterpret_cast<Dev*>(dev)->owner;
    // A dead device refuses the command before it is recorded, so CountOf does not see it.
    if (self->m_dead) return PTPS_IO_ERROR;
    // Recorded before the answer is made, so a command that fails in transport still counts.
    // WriteData also takes the operation from this last entry.
    self->m_commands.push_back(*cmd);
    self->m_current = self->Respond(*cmd);
    self->m_readOffset = 0;
    // The failing command itself is what kills the device; later ones are refused until CreateDev
    // makes it usable again.
    if (self->m_current.transportFails && self->deviceDiesOnFailure) self->m_dead = true;
    return self->m_current.transportFails ? PtpiStatus(PTPS_IO_ERROR) : PtpiStatus(0);
}

PtpiStatus FakeCamera::WriteData(PtpiDev* dev, const void* data, uint64_t* size) {
    FakeCamera* self = reinterpret_cast<Dev*>(dev)->owner;
    const PtpiCommand& cmd = self->m_commands.back();
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + *size);
    // The value is stored only if Respond accepted the property, so an unknown one is not created
    // by writing to it.
    if (cmd.opCode == 0x1016 && self->m_current.response == 0x2001)
        self->properties[uint16_t(cmd.params[0])] = bytes;
    // This comes after the property was set because it moves the bytes away. The data is recorded
    // even when the response or the transport reports a failure.
    self->written.emplace_back(cmd.opCode, std::move(bytes));
    return self->m_current.transportFails ? PtpiStatus(PTPS_IO_ERROR) : PtpiStatus(0);
}

PtpiStatus FakeCamera::WaitAck(PtpiDev* dev, uint32_t* size) {
    FakeCamera* self = reinterpret_cast<Dev*>(dev)->owner;
    *size = uint32_t(self->m_current.data.size());
    // A test can announce a size that differs from the data. ReadData ignores it and goes by the
    // bytes that are there.
    if (self->m_current.announced != 0xFFFFFFFF) *size = self->m_current.announced;
    return 0;
}

PtpiStatus FakeCamera::ReadData(PtpiDev* dev, void* buffer, uint64_t* size) {
    FakeCamera* self = reinterpret_cast<Dev*>(dev)->owner;
    const auto& data = self->m_current.data;
    // The size is the room on entry and the number of bytes given on return. Ten bytes read in
    // pieces of 4 give 4, 4, 2 and then 0.
    uint64_t n = std::min<uint64_t>(*size, data.size() - self->m_readOffset);
    if (n > 0) std::memcpy(buffer, data.data() + self->m_readOffset, size_t(n));
    self->m_readOffset += size_t(n);
    *size = n;
    return 0;
}

PtpiStatus FakeCamera::GetRsp(PtpiDev* dev, PtpiResponse* rsp) {
    FakeCamera* self = reinterpret_cast<Dev*>(dev)->owner;
    *rsp = {};
    rsp->respCode = self->m_current.response;
    // At most five parameters are passed on; further ones in the answer are dropped.
    rsp->paramCount = uint32_t(std::min<size_t>(self->m_current.params.size(), 5));
    std::copy_n(self->m_current.params.begin(), rsp->paramCount, rsp->params);
    return 0;
}

PtpiStatus FakeCamera::Cancel(PtpiDev*, uint32_t) { return 0; }
PtpiStatus FakeCamera::WaitEvent(PtpiDev* dev, PtpiEvent* event) {
    FakeCamera* self = reinterpret_cast<Dev*>(dev)->owner;
    std::unique_lock lock(self->m_eventMutex);
    // Counted before blocking, so a thread that took two events and is idle again shows 3.
    ++self->m_eventWaits;
    self->m_eventReady.notify_all();
    // The condition is checked under the lock before sleeping, so an event or abort that came
    // before this wait is not missed.
    self->m_eventReady.wait(lock, [self] { return !self->m_events.empty() || self->m_abortPending; });
    // Queued events go out before an abort: with two queued, the third wait reports it. Clearing
    // the flag lets the next wait block again.
    if (self->m_events.empty()) {
        self->m_abortPending = false;
        return PTPS_OPERATION_ABORTED;
    }
    *event = self->m_events.front();
    self->m_events.pop_front();
    return 0;
}

PtpiStatus FakeCamera::AbortWait(PtpiDev* dev) {
    FakeCamera* self = reinterpret_cast<Dev*>(dev)->owner;
    std::lock_guard lock(self->m_eventMutex);
    // The flag stays set until a wait uses it, so an abort sent while no one waits ends a later
    // wait.
    self->m_abortPending = true;
    self->m_eventReady.notify_all();
    return 0;
}
PtpiStatus FakeCamera::TransportRelease(PtpiTransport*) { return 0; }

PtpiStatus FakeCamera::CreateDev(PtpiTransport* transport, const wchar_t* path, uint32_t, PtpiDev** dev) {
    FakeCamera* self = reinterpret_cast<TransportHolder*>(transport)->owner;
    if (self->failCreate) return PTPS_DEV_NOT_EXIST;
    // Counted after the failCreate check, so only successful creations appear. Each one hands out
    // the same device member with its dead and released marks cleared, while recorded commands and
    // queued events carry over.
    ++self->m_creations;
    self->m_dead = false;
    self->m_openedPath = path;
    self->m_released = false;
    *dev = &self->m_dev.base;
    return 0;
}

}  // namespace kavrel::test
