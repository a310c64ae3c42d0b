// The camera's events: the event thread, the handling of each event, the notifications and the
// ring of stored events.
#include "Events.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "CPTPHandler.h"
#include "ModuleCallbacks.h"
#include "PtpDataset.h"

namespace kavrel {
namespace {

// Pairs a PTP event code with the notification type the host knows it by.
struct NotificationType {
    uint16_t event;
    uint32_t type;
};

// SendICANotification searches this table from the start. An event code must have a row here to be
// notified at all.
constexpr NotificationType kNotificationTypes[] = {
    {0x4001, kICANotificationTypeTransactionCanceled},   {0x4002, kICANotificationTypeObjectAdded},
    {0x4003, kICANotificationTypeObjectRemoved},         {0x4004, kICANotificationTypeStoreAdded},
    {0x4005, kICANotificationTypeStoreRemoved},          {0x4006, kICANotificationTypeDevicePropertyChanged},
    {0x4007, kICANotificationTypeObjectInfoChanged},     {0x4008, kICANotificationTypeDeviceInfoChanged},
    {0x4009, kICANotificationTypeRequestObjectTransfer}, {0x400A, kICANotificationTypeStoreFull},
    {0x400B, kICANotificationTypeDeviceWasReset},        {0x400C, kICANotificationTypeStoreInfoChanged},
    {0x400D, kICANotificationTypeCaptureComplete},       {0x400E, kICANotificationTypeUnreportedStatus},
};

// Stores the event under a new cookie for `object` and notifies it: the host's side of an event,
// run on its loop.
ICAError StoreAndNotify(CPTPHandler& handler, ICAObject object, const EventRecord& event) {
    uint32_t cookie = 0;
    // Without a cookie the host could not ask for the event's data, so nothing is stored or sent.
    if (ICAError result = ICDCreateEventDataCookie(object, &cookie); result != kICANoError) return result;
    // Stored before the notification goes out, so that a host which answers it by asking for the
    // data finds the cookie in PTPEventGetData.
    handler.StoreEvent(event, cookie);
    return SendICANotification(object, event.code);
}

// Gives 0 while the handler has no device object.
ICAObject DeviceObject(CPTPHandler& handler) {
    ICAObjectInfo* device = handler.DeviceObjectInfo();
    return device ? device->icaObject : 0;
}

// Runs `action` on the host's loop while the handler's device is still open there: the camera's
// thread never waits for the loop, which may itself be waiting for the camera.
void OnLoopWhileOpen(CPTPHandler& handler, std::function<void(CPTPHandler&)> action) {
    // The device's object number is taken now and looked up again when the action runs. The
    // handler may be gone by then, so its pointer is only compared with the lookup's answer and is
    // used only if they match.
    const ICAObject device = DeviceObject(handler);
    CPTPHandler* target = &handler;
    ICDPerformOnLoop([device, target, action = std::move(action)] {
        if (HandlerOfDevice(device) == target) action(*target);
    });
}

// Works in two stages. The calling thread asks the camera about the object and checks whether its
// parent is known; the insertion and the notification are then queued to the host's loop. The
// result covers the first stage only.
ICAError ObjectAdded(CPTPHandler& handler, const EventRecord& event) {
    const uint32_t handle = event.params[0];
    PTPPrivInfo scratch;
    scratch.objectHandle = handle;
    if (ICAError result = handler.GetObjectInfo(scratch, nullptr); result != kICANoError) return result;
    // An object without a parent folder belongs to the store itself, whose key is the storage ID
    // with its low 16 bits set: storage 0x00010001 is looked up as 0x0001FFFF.
    const uint32_t parentKey = scratch.parent != 0 ? scratch.parent : (scratch.storageID | 0xFFFF);
    orvel::RecursiveMutexLock lock(handler.Lock());
    PTPPrivInfo* parent = handler.FindObject(parentKey);
    if (!parent) {
        // A folder the host has not listed yet: the whole tree is brought in step instead.
        lock.unlock();
        OnLoopWhileOpen(handler, [](CPTPHandler& h) { h.RefreshCameraContents(); });
        return kICANoError;
    }
    // An object already in the tree is not inserted a second time, and no notification is sent for
    // it.
    if (handler.FindObject(handle)) return kICANoError;
    lock.unlock();
    // The children change on the host's loop only, where the host numbers them alike.
    OnLoopWhileOpen(handler, [parentKey, handle, event](CPTPHandler& h) {
        // The tree may have changed between queueing and running, so parent and object are looked
        // up afresh. Only keys and the event travel in the capture, not pointers to records.
        orvel::RecursiveMutexLock lock(h.Lock());
        PTPPrivInfo* parent = h.FindObject(parentKey);
        if (!parent || !parent->objectInfo || h.FindObject(handle)) return;
        std::optional<uint32_t> index;
        // Without an index there is no position to announce to the host, so the event ends here.
        if (h.InsertChild(*parent, handle, index) != kICANoError || !index) return;
        const ICAObjectInfo* parentInfo = parent->objectInfo;
        // Released before the calls into the host, which would otherwise run with the handler's
        // lock held.
        lock.unlock();
        ICAObject added = 0;
        if (ICDNewObjectInfoCreated(parentInfo, *index, &added) != kICANoError) {
            // The host did not take the new object, so it is dropped from the handler's side too
            // and the two keep matching.
            h.DropHandle(handle);
            return;
        }
        StoreAndNotify(h, added, event);
    });
    return kICANoError;
}

ICAError StoreAdded(CPTPHandler& handler, const EventRecord& event) {
    // The list of stores must be read anew first, because the search below goes through the
    // handler's own list.
    if (ICAError result = handler.GetStorageIDs(); result != kICANoError) return result;
    orvel::RecursiveMutexLock lock(handler.Lock());
    const auto& storages = handler.Storages();
    auto at = std::find_if(storages.begin(), storages.end(),
                           [&](const StorageRecord& s) { return s.storageID == event.params[0]; });
    if (at == storages.end()) return kICANoError;
    // The store's position in the handler's list is the child index under which the host is told
    // of it, below the device object.
    const uint32_t index = uint32_t(at - storages.begin());
    lock.unlock();
    OnLoopWhileOpen(handler, [index, event](CPTPHandler& h) {
        ICAObject added = 0;
        if (h.DeviceObjectInfo() &&
            ICDNewObjectInfoCreated(h.DeviceObjectInfo(), index, &added) == kICANoError)
            StoreAndNotify(h, added, event);
    });
    return kICANoError;
}

}  // namespace

EventRecord EventContainer(const PtpiEvent& event) {
    EventRecord record;
    // A camera may claim more parameters than a stored event holds: three are kept.
    const uint32_t count = std::min<uint32_t>(event.paramCount, 3);
    // The header takes 12 bytes (4 length, 2 type, 2 code, 4 transaction) and each parameter 4.
    // Two parameters give 20; a camera claiming five gets three kept and a length of 24.
    record.length = 12 + 4 * count;
    record.type = 4;
    record.code = event.eventCode;
    record.transactionID = event.transactionId;
    std::copy(event.params, event.params + count, record.params);
    return record;
}

// Writes all the parameter slots and then cuts the result to the recorded length, so unused slots
// are not passed on: an event with one parameter gives 16 bytes.
std::vector<uint8_t> EventContainerBytes(const EventRecord& event) {
    std::vector<uint8_t> out;
    PutLE(out, event.length, 4);
    PutLE(out, event.type, 2);
    PutLE(out, event.code, 2);
    PutLE(out, event.transactionID, 4);
    for (uint32_t param : event.params) PutLE(out, param, 4);
    out.resize(std::min<size_t>(event.length, kEventContainerSize));
    return out;
}

ICAError SendICANotification(ICAObject object, uint16_t eventCode) {
    for (const NotificationType& entry : kNotificationTypes)
        if (entry.event == eventCode) return ICDSendNotification(object, entry.type);
    return kICAUnsupportedEvent;
}

ICAError PTPEventGetData(CPTPHandler& handler, ICAMessage& message) {
    std::optional<EventRecord> event = handler.FindEvent(message.dataType);
    if (!event || !message.dataPtr) return kICAParamError;
    const std::vector<uint8_t> bytes = EventContainerBytes(*event);
    // A buffer that is too small is refused before copying, so the host does not receive part of
    // an event.
    if (message.dataSize < bytes.size()) return kICAParamError;
    std::memcpy(message.dataPtr, bytes.data(), bytes.size());
    return kICANoError;
}

// Apart from the argument check, the result tells only about work done on the calling thread. What
// happens later on the host's loop is not reported back.
ICAError processEvent(CPTPHandler& handler, const EventRecord& event) {
    if (event.code == 0 || event.length == 0) return kICAParamError;
    switch (event.code) {
        case kEventObjectAdded:
            return ObjectAdded(handler, event);
        case kEventObjectRemoved:
            // The refresh tells the host of every object that is gone.
            OnLoopWhileOpen(handler, [event](CPTPHandler& h) {
                // The refresh comes first, and the event goes to the device object because the
                // removed object is no longer there to be notified. If the refresh fails, nothing
                // is stored or sent.
                if (h.RefreshCameraContents() == kICANoError) StoreAndNotify(h, DeviceObject(h), event);
            });
            return kICANoError;
        case kEventStoreAdded:
            return StoreAdded(handler, event);
        case kEventStoreRemoved:
            OnLoopWhileOpen(handler, [event](CPTPHandler& h) {
                // The parameter is the storage ID, turned into the same key as in ObjectAdded. A
                // store that is not in the tree, or has no host object, is passed over silently.
                PTPPrivInfo* storage = h.FindObject(event.params[0] | 0xFFFF);
                if (storage && storage->objectInfo) StoreAndNotify(h, storage->objectInfo->icaObject, event);
            });
            return kICANoError;
        default:
            OnLoopWhileOpen(handler, [event](CPTPHandler& h) { StoreAndNotify(h, DeviceObject(h), event); });
            return kICANoError;
    }
}

// Having no device, or a thread that was already started and not yet joined, counts as success and
// changes nothing.
ICAError CPTPHandler::StartEventThread() {
    if (!mDevice || mEventThread.joinable()) return kICANoError;
    try {
        // Cleared before the thread exists; clearing it afterwards could wipe out the mark of a
        // thread that ended at once.
        m_eventsEnded = false;
        // The device pointer is copied into the thread, which therefore does not read mDevice
        // while others may change it.
        mEventThread = std::thread([this, device = mDevice] { EventThread(device); });
    } catch (const std::system_error&) {
        return kICAMemoryFull;
    }
    return kICANoError;
}

void CPTPHandler::EventThread(PtpiDev* device) {
    for (;;) {
        PtpiEvent event{};
        // A nonzero return is the loop's only way out, so whoever wants the thread to end has to
        // make this wait fail.
        if (device->vtbl->WaitEvent(device, &event) != 0) break;
        // A failure ends the handling of this event only.
        processEvent(*this, EventContainer(event));
    }
    m_eventsEnded = true;
}

// Fills the ring slot by slot. Once it is full, the oldest event is overwritten and its cookie can
// no longer be found.
void CPTPHandler::StoreEvent(const EventRecord& event, uint32_t cookie) {
    orvel::RecursiveMutexLock lock(m_lock);
    mEventData[mEventIndex] = event;
    mEventCookies[mEventIndex] = cookie;
    mEventIndex = (mEventIndex + 1) % mEventData.size();
}

std::optional<EventRecord> CPTPHandler::FindEvent(uint32_t cookie) {
    orvel::RecursiveMutexLock lock(m_lock);
    // A slot that was never filled has length 0 and is skipped, even if its initial cookie happens
    // to equal the one asked for.
    for (size_t slot = 0; slot < mEventCookies.size(); ++slot)
        if (mEventCookies[slot] == cookie && mEventData[slot].length != 0) return mEventData[slot];
    return std::nullopt;
}

}  // namespace kavrel
