// The handler's object operations: object info and handles, reads, delete, capture, refresh.
#include <algorithm>
#include <cstring>
#include <set>

#include "CPTPHandler.h"

namespace kavrel {

// Asks the camera about record.objectHandle, the one field the caller must set, and copies the
// answer into the record. `parsed` may be null; otherwise it receives the full dataset.
ICAError CPTPHandler::GetObjectInfo(PTPPrivInfo& record, ObjectInfoRecord* parsed) {
    orvel::RecursiveMutexLock lock(m_lock);
    std::vector<uint8_t> data;
    if (ICAError result = TransactDataset(kOpGetObjectInfo, {record.objectHandle}, data);
        result != kICANoError)
        return result;
    ObjectInfoRecord info;
    // The record is written after the parse has succeeded, so a failed exchange or a malformed
    // answer leaves it as it was.
    if (!ParseObjectInfo(data.data(), data.size(), info)) return kICAInvalidResponse;
    record.storageID = info.storageID;
    record.objFmtCode = info.objectFormat;
    record.parent = info.parentObject;
    record.name = info.fileName;
    if (info.objectFormat == kFormatAssociation) {
        record.kind = kKindFolder;
    } else {
        record.kind = kKindFile;
        record.fileSize = info.compressedSize;
        record.thumbnailSize = info.thumbCompressedSize;
        record.imageWidth = info.imageWidth;
        record.imageHeight = info.imageHeight;
        record.captureDate = info.captureDate;
    }
    // The move comes last because it empties the strings that were copied into the record above.
    if (parsed) *parsed = std::move(info);
    return kICANoError;
}

// Replaces record.children with the handles the camera lists under `parent`. The old list is
// cleared first, so a failed exchange leaves it empty, not stale.
ICAError CPTPHandler::GetObjectHandles(uint32_t storageID, uint16_t format, uint32_t parent,
                                       PTPPrivInfo& record) {
    orvel::RecursiveMutexLock lock(m_lock);
    record.children.clear();
    // A camera that can count its objects is asked for the number first, and an error there ends
    // the listing before the handles are requested.
    if (m_capabilityFlags & kCapNumObjects) {
        uint32_t count = 0;
        if (ICAError result = GetNumObjects(storageID, format, parent, &count); result != kICANoError)
            return result;
    }
    std::vector<uint8_t> data;
    if (ICAError result = TransactDataset(kOpGetObjectHandles, {storageID, format, parent}, data);
        result != kICANoError)
        return result;
    std::vector<uint32_t> handles;
    if (!ParseHandleArray(data.data(), data.size(), handles)) return kICAInvalidResponse;
    record.children = std::move(handles);
    ICAError result = kICANoError;
    for (uint32_t handle : record.children) {
        PTPPrivInfo scratch;
        scratch.objectHandle = handle;
        result = GetObjectInfo(scratch, nullptr);
    }
    if (result != kICANoError) record.children.clear();
    return result;
}

// Gathers the handles that storages and folders in the map hold as children, leaving out `except`
// so that a folder being listed again does not count its own. It takes no lock: the callers hold
// m_lock.
std::set<uint32_t> CPTPHandler::ListedHandles(const PTPPrivInfo* except) {
    std::set<uint32_t> listed;
    for (const auto& [key, record] : mObjectMap)
        if (record != except && (record->kind == kKindStorage || record->kind == kKindFolder))
            listed.insert(record->children.begin(), record->children.end());
    return listed;
}

// Keeps the tree a tree: a folder may not contain itself, a handle that already has another parent
// stays there, and a repeat is dropped. The camera's order is kept. For folder 7 listed as 7, 9,
// 9, 12, 15, with 12 already in another folder, the result is 9, 15.
std::vector<uint32_t> CPTPHandler::OwnChildren(const PTPPrivInfo& folder,
                                               const std::vector<uint32_t>& listed) {
    const std::set<uint32_t> elsewhere = ListedHandles(&folder);
    std::set<uint32_t> seen;
    std::vector<uint32_t> own;
    for (uint32_t handle : listed)
        if (handle != folder.objectHandle && !elsewhere.count(handle) && seen.insert(handle).second)
            own.push_back(handle);
    return own;
}

ICAError CPTPHandler::ListChildren(PTPPrivInfo& folder) {
    orvel::RecursiveMutexLock lock(m_lock);
    ICAError result = GetObjectHandles(folder.storageID, 0, folder.objectHandle, folder);
    // After a failed listing the children are empty, and filtering them changes nothing.
    // OwnChildren builds a separate vector, so passing the list it will replace is fine.
    folder.children = OwnChildren(folder, folder.children);
    return result;
}

// Puts one new handle into a folder the host already knows and reports its position. `index` stays
// empty, with kICANoError, when the camera does not list the handle there or OwnChildren rejects
// it.
ICAError CPTPHandler::InsertChild(PTPPrivInfo& folder, uint32_t handle, std::optional<uint32_t>& index) {
    orvel::RecursiveMutexLock lock(m_lock);
    index.reset();
    // The camera's list goes into a separate record: the host numbers the folder's objects by
    // their place in folder.children, so that list may gain the new handle but must not be
    // replaced.
    PTPPrivInfo fresh;
    if (ICAError result = GetObjectHandles(folder.storageID, 0, folder.objectHandle, fresh);
        result != kICANoError)
        return result;
    const std::vector<uint32_t> listed = OwnChildren(folder, fresh.children);
    // A handle that is not listed gets listed.size(), which the code below takes as "not found".
    auto placeOf = [&](uint32_t h) {
        return size_t(std::find(listed.begin(), listed.end(), h) - listed.begin());
    };
    const size_t place = placeOf(handle);
    if (place == listed.size()) return kICANoError;
    std::vector<uint32_t>& children = folder.children;
    // A handle that is already a child just has its position reported, so calling again adds no
    // duplicate.
    if (auto at = std::find(children.begin(), children.end(), handle); at != children.end()) {
        index = uint32_t(at - children.begin());
        return kICANoError;
    }
    // Before the first child the camera lists after it; children it no longer lists are passed over.
    auto before = std::find_if(children.begin(), children.end(), [&](uint32_t h) {
        const size_t other = placeOf(h);
        return other != listed.size() && other > place;
    });
    // The index is computed before the insert, which invalidates the iterators.
    index = uint32_t(before - children.begin());
    children.insert(before, handle);
    return kICANoError;
}

// Takes the handle out of every children list and out of the map, so no listing or lookup finds it
// again. The record itself is not freed; that is left to _ICD_Cleanup.
void CPTPHandler::DropHandle(uint32_t handle) {
    orvel::RecursiveMutexLock lock(m_lock);
    for (auto& [key, record] : mObjectMap) std::erase(record->children, handle);
    mObjectMap.erase(handle);
}

// Reads a range straight from the camera, past the cache. The buffer must hold `size` bytes.
// *length may come back smaller than `size`, and it is not written on failure.
ICAError CPTPHandler::GetPartialObject(const PTPPrivInfo* record, uint8_t* buffer, uint32_t offset,
                                       uint32_t size, uint32_t* length) {
    if (!record || !buffer || !length) return kICAParamError;
    uint64_t received = 0, announced = 0;
    PtpiResponse rsp{};
    ICAError result = TransactIn(kOpGetPartialObject, {record->objectHandle, offset, size}, buffer, size,
                                 received, announced, rsp);
    if (result != kICANoError) return result;
    *length = uint32_t(received);
    return kICANoError;
}

// Fetches the whole object on the first read and serves later reads of the same handle from
// memory, so a file read in pieces is transferred once. One object is cached at a time.
ICAError CPTPHandler::GetObject(const PTPPrivInfo* record, uint8_t* buffer, uint32_t offset, uint32_t size,
                                uint32_t* length) {
    if (!record || !buffer || !length) return kICAParamError;
    // Held until the copy is done, as another read could otherwise replace the cache in between.
    orvel::RecursiveMutexLock lock(m_lock);
    if (!mCacheValid || mCachedHandle != record->objectHandle) {
        // The old object goes before the new one is loaded, so a failure on the way cannot leave
        // its bytes marked valid.
        EmptyCache();
        if (record->fileSize > kMaxCachedObject) return kICAMemoryFull;
        try {
            mObjectCache.resize(record->fileSize);
        } catch (const std::bad_alloc&) {
            EmptyCache();
            return kICAMemoryFull;
        }
        uint64_t received = 0, announced = 0;
        PtpiResponse rsp{};
        ICAError result = TransactIn(kOpGetObject, {record->objectHandle}, mObjectCache.data(),
                                     mObjectCache.size(), received, announced, rsp);
        // A short object would leave part of the cache unfilled: it is an error, not data.
        if (result == kICANoError && received < record->fileSize) result = kICAInvalidResponse;
        if (result != kICANoError) {
            EmptyCache();
            return result;
        }
        // The cache is marked valid only after a complete transfer; until then a read of this
        // handle starts again.
        mCachedHandle = record->objectHandle;
        mCacheValid = true;
    }
    // The sum is made in 64 bits, so offset 0xFFFFFFF0 with size 0x20 does not wrap to a small
    // number. A read past the end is refused, not shortened: with 1000 bytes, offset 900 allows
    // 100 but not 200. It also empties the cache, so the next read fetches the object again.
    if (uint64_t(offset) + size > record->fileSize) {
        *length = 0;
        EmptyCache();
        return kICAParamError;
    }
    std::memcpy(buffer, mObjectCache.data() + offset, size);
    *length = size;
    return kICANoError;
}

ICAError CPTPHandler::GetThumb(const PTPPrivInfo* record, uint8_t* buffer, uint32_t bufferSize,
                               uint32_t* length) {
    if (!record || !buffer || !length) return kICAParamError;
    uint64_t received = 0, announced = 0;
    PtpiResponse rsp{};
    ICAError result =
        TransactIn(kOpGetThumb, {record->objectHandle}, buffer, bufferSize, received, announced, rsp);
    *length = result == kICANoError ? uint32_t(received) : 0;
    return result;
}

// The tree changes after the camera has confirmed the delete, so a refusal leaves the handle in
// place. Telling the host is the caller's task.
ICAError CPTPHandler::DeleteObject(const PTPPrivInfo* record) {
    if (!record) return kICAParamError;
    PtpiResponse rsp{};
    ICAError result = Transact(kOpDeleteObject, {record->objectHandle, 0}, rsp);
    if (result == kICANoError) DropHandle(record->objectHandle);
    return result;
}

ICAError CPTPHandler::InitiateCapture() {
    PtpiResponse rsp{};
    ICAError result = Transact(kOpInitiateCapture, {0, 0}, rsp);
    // A full store gets its own answer so that the user can be told of it; other failures go back
    // as Transact gave them.
    if (result == kICAInvalidResponse && rsp.respCode == kRspStoreFull) return kICAMemoryFull;
    return result;
}

// Brings the tree and the host in line with the camera in two passes, removals first and then
// additions. An error in the second pass ends the refresh, and what was already removed or added
// stays so.
ICAError CPTPHandler::RefreshCameraContents() {
    orvel::RecursiveMutexLock lock(m_lock);
    PTPPrivInfo all;
    // If the full listing fails, the call ends before the tree is touched; a partial list would
    // make objects that still exist look deleted.
    if (GetObjectHandles(0xFFFFFFFF, 0, 0, all) != kICANoError) return kICAParamError;
    // An emptied card still has its removal pass: the last objects go from the tree too.
    const std::set<uint32_t> present(all.children.begin(), all.children.end());

    // Removal pass: every folder's children lose what the camera no longer lists, as the host's
    // lists lose the objects it is told of. The host is told with the lock released: its cleanup
    // comes back here.
    std::vector<std::pair<ICAObject, uint32_t>> gone;
    for (auto& [key, record] : mObjectMap) {
        std::erase_if(record->children, [&](uint32_t handle) { return !present.count(handle); });
        // Storages are kept, since their keys are not among the camera's object handles. The
        // host's object number is saved, not the record, because the host's cleanup may free the
        // record once the lock is released.
        if (record->kind != kKindStorage && !present.count(key) && record->objectInfo)
            gone.emplace_back(record->objectInfo->icaObject, key);
    }
    // Erasing waits until the loop above is done, as it would invalidate the loop's iterator. It
    // also comes before the host is told, so the cleanup finds no entry left to remove.
    for (const auto& [object, key] : gone) mObjectMap.erase(key);
    lock.unlock();
    for (const auto& [object, key] : gone) ICDSendNotification(object, kICANotificationTypeObjectRemoved);
    lock.lock();

    // Addition pass: only handles the tree does not hold yet, each placed where its folder lists it.
    const std::set<uint32_t> known = ListedHandles(nullptr);
    ICAError result = kICANoError;
    for (uint32_t handle : all.children) {
        // The map holds objects the host has already asked about. `known` adds those that a folder
        // lists but the host has not yet fetched, so neither kind is announced twice.
        if (mObjectMap.count(handle) || known.count(handle)) continue;
        PTPPrivInfo scratch;
        scratch.objectHandle = handle;
        if ((result = GetObjectInfo(scratch, nullptr)) != kICANoError) return result;
        // An object with no parent belongs to its storage, whose key is the storage ID with the
        // low 16 bits set: 0x00010001 gives 0x0001FFFF.
        const uint32_t parentKey = scratch.parent != 0 ? scratch.parent : (scratch.storageID | 0xFFFF);
        PTPPrivInfo* parent = FindObject(parentKey);
        // A parent the host has not fetched yet needs no notice: its children are listed when the
        // host does fetch it.
        if (!parent || !parent->objectInfo) continue;
        std::optional<uint32_t> index;
        if ((result = InsertChild(*parent, handle, index)) != kICANoError) return result;
        // A folder that does not list it (or may not hold it: a cycle) leaves it out.
        if (!index) continue;
        ICAObjectInfo* parentInfo = parent->objectInfo;
        // The handle is already among the children at this point, because the host uses the index
        // to ask _ICD_GetObjectInfo for the object. The parent's info pointer was read while the
        // lock was still held.
        lock.unlock();
        ICAObject added = 0;
        result = ICDNewObjectInfoCreated(parentInfo, *index, &added);
        uint32_t cookie = 0;
        bool haveCookie = result == kICANoError && ICDCreateEventDataCookie(added, &cookie) == kICANoError;
        lock.lock();
        if (result != kICANoError) {
            // The host did not take it: the children stay as the host numbers them.
            DropHandle(handle);
            return result;
        }
        // Without a cookie no event data can be stored, so the notification is skipped, but the
        // object stays in the tree.
        if (!haveCookie) continue;
        EventRecord event;
        event.length = 16;
        event.type = 4;
        event.code = kEventObjectAdded;
        event.params[0] = handle;
        // Stored before the notification goes out, so that the event is there if the receiver asks
        // for its data at once.
        StoreEvent(event, cookie);
        lock.unlock();
        result = ICDSendNotification(added, kICANotificationTypeObjectAdded);
        lock.lock();
        if (result != kICANoError) return result;
    }
    return result;
}

}  // namespace kavrel
