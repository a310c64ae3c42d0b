/*
 * Runs PTP transactions with one camera over a device object made from the shared transport, and
 * keeps what they return: device information, capability flags, storages and the object index. The
 * Transact functions take the recursive lock, pass through SessionReady, then send the command,
 * wait for its acknowledgement, read data if there is any and fetch the response. A failed
 * transport step only sets m_sessionFailed; the next transaction started outside the event thread
 * then replaces the device object and opens a new session. Since the event thread may still be
 * waiting on the old object, that object is retired and released only after the thread is joined.
 */
#include "CPTPHandler.h"

#include <algorithm>
#include <cstring>

#include "PtpDataset.h"

namespace kavrel {

PtpiTransport* gTransport = nullptr;

namespace {

constexpr size_t kMaxDevicePath = 255;

// Properties whose texts the handler keeps (filled by the property callbacks).
constexpr uint16_t kTextProperties[] = {0x5001, 0x5003, 0x5005, 0x5006, 0x500A, 0x500B,
                                        0x500C, 0x500E, 0x5013, 0x5017, 0x501C};

// The parameter count is taken from the list and not checked, so a list must fit in cmd.params.
// Parameters not given stay zero: {storageID, format, parent} gives paramCount 3.
PtpiCommand Command(uint16_t op, std::initializer_list<uint32_t> params, uint32_t dataOut = 0) {
    PtpiCommand cmd{};
    cmd.opCode = op;
    cmd.dataOutSize = dataOut;
    cmd.paramCount = uint32_t(params.size());
    std::copy(params.begin(), params.end(), cmd.params);
    return cmd;
}

}  // namespace

// Failure is not thrown: mOpened stays false and mDevice null. As m_sessionFailed is not set
// either, SessionReady then refuses transactions instead of trying to create a device.
CPTPHandler::CPTPHandler(uint32_t locationID, const wchar_t* devicePath) : mLocationID(locationID) {
    if (devicePath) {
        // The scan stops at 255 characters even if no terminator was met, so a longer path is cut.
        size_t length = 0;
        while (length < kMaxDevicePath && devicePath[length] != 0) ++length;
        mDevicePath.assign(devicePath, length);
    }
    if (!gTransport || gTransport->vtbl->CreateDev(gTransport, mDevicePath.c_str(), 0, &mDevice) != 0 ||
        !mDevice) {
        mDevice = nullptr;
        return;
    }
    mOpened = true;
}

// The order matters: waits are aborted first so that the event thread can end, the thread is
// joined, and only then are the devices it may have used released. The lock is dropped before the
// join because the thread may need it to finish.
CPTPHandler::~CPTPHandler() {
    if (mOpened && mDevice) mDevice->vtbl->AbortWait(mDevice);
    std::vector<PtpiDev*> retired;
    {
        orvel::RecursiveMutexLock lock(m_lock);
        retired.swap(m_retiredDevices);
    }
    for (PtpiDev* device : retired) device->vtbl->AbortWait(device);
    if (mEventThread.joinable()) mEventThread.join();
    for (PtpiDev* device : retired) device->vtbl->Release(device);
    if (mOpened && mDevice) mDevice->vtbl->Release(mDevice);
}

// The failed transaction is not repeated; its caller gets the error, and renewal is left to the
// next SessionReady.
ICAError CPTPHandler::TransportFailed() {
    m_sessionFailed = true;
    return kICACommunicationErr;
}

// Call only after the event thread has been joined, since it may be waiting on one of these
// devices.
void CPTPHandler::ReleaseRetiredDevices() {
    for (PtpiDev* device : m_retiredDevices) device->vtbl->Release(device);
    m_retiredDevices.clear();
}

bool CPTPHandler::SessionReady() {
    const bool onEventThread = mEventThread.joinable() && std::this_thread::get_id() == mEventThread.get_id();
    // Finishes a restart that an earlier renewal had to put off. The event thread is excluded
    // because a thread cannot join itself.
    if (m_eventsToRestart && m_eventsEnded && !onEventThread) {
        mEventThread.join();
        ReleaseRetiredDevices();
        m_eventsToRestart = false;
        StartEventThread();
    }
    if (!m_sessionFailed) return mDevice != nullptr;
    // m_sessionFailed stays set, so the next transaction from another thread does the renewal.
    if (onEventThread) return false;
    // The old device object is ended for good: a new one, and a session on it.
    PtpiDev* old = mDevice;
    mDevice = nullptr;
    // Noted before the join below, after which joinable() is false and would no longer tell that
    // events were running.
    const bool events = mEventThread.joinable() || m_eventsToRestart;
    if (old) {
        old->vtbl->AbortWait(old);
        if (mEventThread.joinable()) {
            m_retiredDevices.push_back(old);
        } else {
            old->vtbl->Release(old);
        }
    }
    // The event thread may wait for the lock held here: it is joined only once it has ended.
    if (mEventThread.joinable()) {
        if (m_eventsEnded) {
            mEventThread.join();
            ReleaseRetiredDevices();
        } else {
            m_eventsToRestart = true;
        }
    }
    // On failure m_sessionFailed is still true, so the next transaction tries again.
    if (!gTransport || gTransport->vtbl->CreateDev(gTransport, mDevicePath.c_str(), 0, &mDevice) != 0 ||
        !mDevice) {
        mDevice = nullptr;
        return false;
    }
    // Must be cleared before Transact, which calls SessionReady again: with the flag still set,
    // that call would start another renewal and recurse.
    m_sessionFailed = false;
    PtpiResponse rsp{};
    const ICAError opened = Transact(kOpOpenSession, {1}, rsp);
    // A camera that still holds the session open is accepted. The response code counts only with
    // kICAInvalidResponse, the result that means a response did arrive.
    if (opened != kICANoError && !(opened == kICAInvalidResponse && rsp.respCode == kRspSessionAlreadyOpen)) {
        m_sessionFailed = true;
        return false;
    }
    if (events && !m_eventsToRestart) StartEventThread();
    return true;
}

// The lock is held from command to response so that transactions do not interleave.
// kICACommunicationErr means the exchange broke down; kICAInvalidResponse means the camera
// answered with a code other than OK, which the caller finds in `rsp`.
ICAError CPTPHandler::Transact(uint16_t op, std::initializer_list<uint32_t> params, PtpiResponse& rsp) {
    orvel::RecursiveMutexLock lock(m_lock);
    if (!SessionReady()) return kICACommunicationErr;
    PtpiCommand cmd = Command(op, params);
    uint32_t ignored = 0;
    if (mDevice->vtbl->SendCmd(mDevice, &cmd) != 0 || mDevice->vtbl->WaitAck(mDevice, &ignored) != 0 ||
        mDevice->vtbl->GetRsp(mDevice, &rsp) != 0)
        return TransportFailed();
    return rsp.respCode == kRspOk ? kICANoError : kICAInvalidResponse;
}

// With room for 100 bytes and 300 announced, `received` becomes 100 and `announced` 300, so the
// caller can tell that data was left out.
ICAError CPTPHandler::TransactIn(uint16_t op, std::initializer_list<uint32_t> params, uint8_t* buffer,
                                 uint64_t room, uint64_t& received, uint64_t& announced, PtpiResponse& rsp) {
    orvel::RecursiveMutexLock lock(m_lock);
    received = announced = 0;
    if (!SessionReady()) return kICACommunicationErr;
    PtpiCommand cmd = Command(op, params);
    uint32_t incoming = 0;
    if (mDevice->vtbl->SendCmd(mDevice, &cmd) != 0 || mDevice->vtbl->WaitAck(mDevice, &incoming) != 0)
        return TransportFailed();
    announced = incoming;
    // What the camera sends beyond the room is left unread: the transport drops it before the response.
    uint64_t size = std::min<uint64_t>(incoming, room);
    if (size > 0) {
        if (mDevice->vtbl->ReadData(mDevice, buffer, &size) != 0) return TransportFailed();
        // ReadData writes back the number of bytes it delivered, which may be less than was asked
        // for.
        received = size;
    }
    if (mDevice->vtbl->GetRsp(mDevice, &rsp) != 0) return TransportFailed();
    return rsp.respCode == kRspOk ? kICANoError : kICAInvalidResponse;
}

ICAError CPTPHandler::TransactDataset(uint16_t op, std::initializer_list<uint32_t> params,
                                      std::vector<uint8_t>& data) {
    orvel::RecursiveMutexLock lock(m_lock);
    if (!SessionReady()) return kICACommunicationErr;
    PtpiCommand cmd = Command(op, params);
    uint32_t incoming = 0;
    if (mDevice->vtbl->SendCmd(mDevice, &cmd) != 0 || mDevice->vtbl->WaitAck(mDevice, &incoming) != 0)
        return TransportFailed();
    // The announced size is the camera's word: a dataset beyond any real one is refused unread.
    data.assign(std::min(incoming, kMaxDataset), 0);
    // At most kMaxDataset bytes are read even when more are announced.
    uint64_t size = data.size();
    if (size > 0 && mDevice->vtbl->ReadData(mDevice, data.data(), &size) != 0) return TransportFailed();
    data.resize(size_t(size));
    PtpiResponse rsp{};
    if (mDevice->vtbl->GetRsp(mDevice, &rsp) != 0) return TransportFailed();
    // The size is judged only after the response has been fetched, so an oversized dataset still
    // completes its transaction: 16777217 announced bytes give kICAInvalidResponse without marking
    // the session as failed.
    if (rsp.respCode != kRspOk || incoming > kMaxDataset) return kICAInvalidResponse;
    return kICANoError;
}

// The reply is parsed into a local record, so a failed read or parse leaves the earlier
// information and flags as they were.
ICAError CPTPHandler::GetDeviceInfo() {
    orvel::RecursiveMutexLock lock(m_lock);
    std::vector<uint8_t> data;
    if (ICAError result = TransactDataset(kOpGetDeviceInfo, {}, data); result != kICANoError) return result;
    DeviceInfoRecord info;
    if (!ParseDeviceInfo(data.data(), data.size(), info)) return kICAInvalidResponse;
    mDeviceInfo = std::move(info);
    // Rebuilt from zero so that nothing from an earlier reply remains. Partial reads (0x01),
    // object count (0x10) and the clock property (0x08) together give 0x19.
    m_capabilityFlags = 0;
    for (uint16_t op : mDeviceInfo.operations) {
        if (op == kOpGetPartialObject) m_capabilityFlags |= kCapPartialObject;
        if (op == kOpDeleteObject) m_capabilityFlags |= kCapDeleteObject;
        if (op == kOpInitiateCapture) m_capabilityFlags |= kCapInitiateCapture;
        if (op == kOpGetNumObjects) m_capabilityFlags |= kCapNumObjects;
    }
    // Earlier texts are dropped. Each listed text property gets an empty entry, and
    // HasPropertyText tests for that entry, not for a text in it.
    m_propertyTexts.clear();
    for (uint16_t code : mDeviceInfo.properties) {
        if (code == kPropDateTime) m_capabilityFlags |= kCapDateTime;
        if (std::find(std::begin(kTextProperties), std::end(kTextProperties), code) !=
            std::end(kTextProperties))
            m_propertyTexts[code];
    }
    return kICANoError;
}

// Uses session 1, as SessionReady does, but here a session that is already open is reported as
// kICAInvalidResponse.
ICAError CPTPHandler::OpenSession() {
    PtpiResponse rsp{};
    return Transact(kOpOpenSession, {1}, rsp);
}

ICAError CPTPHandler::CloseSession() {
    PtpiResponse rsp{};
    return Transact(kOpCloseSession, {}, rsp);
}

// The list is emptied first, so a failure leaves no storages. A storage whose information cannot
// be read is left out without failing the call.
ICAError CPTPHandler::GetStorageIDs() {
    orvel::RecursiveMutexLock lock(m_lock);
    std::vector<uint8_t> data;
    mStorages.clear();
    if (ICAError result = TransactDataset(kOpGetStorageIDs, {}, data); result != kICANoError) return result;
    std::vector<uint32_t> ids;
    if (!ParseHandleArray(data.data(), data.size(), ids)) return kICAInvalidResponse;
    for (uint32_t id : ids) {
        // A storage without a medium has 0 in its low 16 bits.
        if ((id & 0xFFFF) == 0) continue;
        // Reached by 0x00010001, for example, but not by 0x00010000.
        StorageRecord record;
        record.storageID = id;
        if (GetStorageInfo(id, record) == kICANoError) mStorages.push_back(std::move(record));
    }
    return kICANoError;
}

// `record` is replaced only on success.
ICAError CPTPHandler::GetStorageInfo(uint32_t storageID, StorageRecord& record) {
    std::vector<uint8_t> data;
    if (ICAError result = TransactDataset(kOpGetStorageInfo, {storageID}, data); result != kICANoError)
        return result;
    StorageRecord parsed;
    parsed.storageID = storageID;
    if (!ParseStorageInfo(data.data(), data.size(), parsed)) return kICAInvalidResponse;
    record = std::move(parsed);
    return kICANoError;
}

ICAError CPTPHandler::GetNumObjects(uint32_t storageID, uint16_t format, uint32_t parent, uint32_t* count) {
    if (!count) return kICAParamError;
    *count = 0;
    PtpiResponse rsp{};
    ICAError result = Transact(kOpGetNumObjects, {storageID, format, parent}, rsp);
    if (result != kICANoError) return result;
    // The count arrives as the first response parameter, so an OK response without parameters is
    // no answer.
    if (rsp.paramCount < 1) return kICAInvalidResponse;
    *count = rsp.params[0];
    return kICANoError;
}

// No session is opened on the new device; that is left to the caller.
ICAError CPTPHandler::ReopenDevice() {
    // The event thread waits on the device object: it ends first (outside the lock, which it may
    // be waiting for) and waits on the new one.
    const bool events = mEventThread.joinable();
    // `events` also decides at the end whether a new event thread is started, as the join makes
    // the old one unjoinable.
    if (events) {
        if (mDevice) mDevice->vtbl->AbortWait(mDevice);
        mEventThread.join();
    }
    orvel::RecursiveMutexLock lock(m_lock);
    if (mDevice) mDevice->vtbl->Release(mDevice);
    mDevice = nullptr;
    if (!gTransport || gTransport->vtbl->CreateDev(gTransport, mDevicePath.c_str(), 0, &mDevice) != 0 ||
        !mDevice) {
        mDevice = nullptr;
        return kICACommunicationErr;
    }
    return events ? StartEventThread() : kICANoError;
}

ICAError CPTPHandler::CancelTransaction() {
    // Not under the lock: it wakes a transaction that holds it.
    PtpiDev* device = mDevice;
    if (!device || device->vtbl->CancelTransaction(device, 0xFFFFFFFF) != 0) return kICACommunicationErr;
    return kICANoError;
}

void CPTPHandler::SetDeviceName(const std::string& name) {
    orvel::RecursiveMutexLock lock(m_lock);
    mDeviceName = CutUtf8(name, 127);
}

// The map stores the bare pointer and does not own the record, so a record must be removed before
// it is freed.
void CPTPHandler::EnterObject(PTPPrivInfo* record) {
    orvel::RecursiveMutexLock lock(m_lock);
    mObjectMap.emplace(ObjectMapKey(*record), record);  // an older entry is kept
}

void CPTPHandler::RemoveObject(uint32_t key) {
    orvel::RecursiveMutexLock lock(m_lock);
    mObjectMap.erase(key);
}

// The lock covers only the lookup; it does not keep the returned record alive.
PTPPrivInfo* CPTPHandler::FindObject(uint32_t key) {
    orvel::RecursiveMutexLock lock(m_lock);
    auto it = mObjectMap.find(key);
    return it == mObjectMap.end() ? nullptr : it->second;
}

size_t CPTPHandler::ObjectCount() {
    orvel::RecursiveMutexLock lock(m_lock);
    return mObjectMap.size();
}

// An empty result means nothing is cached, which a plain handle of 0 could not express.
std::optional<uint32_t> CPTPHandler::CachedHandle() const {
    orvel::RecursiveMutexLock lock(m_lock);
    return mCacheValid ? std::optional<uint32_t>(mCachedHandle) : std::nullopt;
}

void CPTPHandler::EmptyCache() {
    // clear() alone would keep the capacity, which can be as large as a whole cached object;
    // shrink_to_fit asks for it to be given back.
    mObjectCache.clear();
    mObjectCache.shrink_to_fit();
    mCacheValid = false;
    mCachedHandle = 0;
}

}  // namespace kavrel
