/*
 * Answers the host's calls to open, browse, describe, clean up and drop cameras. Each object
 * filled in here carries a PTPPrivInfo in its privateData, and the records of one camera share the
 * CPTPHandler made when it was opened. Browsing goes down a level at a time: listing a storage or
 * folder fills its record's children, and the index of a later call picks from that list. The
 * handler's recursive lock guards those lists and its object map. Closing the device frees the
 * handler, so the records below it must be cleaned up first.
 */
#include "ModuleCallbacks.h"

#include <cstdio>
#include <ctime>
#include <memory>

#include "CPTPHandler.h"
#include "HotPlugAction.h"
#include "Nimbrel/NimbrelClient.h"

namespace kavrel {

LocationList gLocationList;

namespace {

uint32_t TimeOfDaySeconds() { return uint32_t(std::time(nullptr)); }

// The host's table wants a periodic task, and this module has no work for it.
ICAError ReturnZero(ICAObjectInfo*) noexcept { return kICANoError; }

PTPPrivInfo* RecordOf(const ICAObjectInfo* object) {
    return object ? static_cast<PTPPrivInfo*>(object->privateData) : nullptr;
}

// The buffer holds exactly "0x", eight hex digits and the terminator, so storage 0x10001 is shown
// as "0x00010001".
std::string StorageName(uint32_t storageID) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08x", storageID);
    return text;
}

}  // namespace

// The path this returns is released with NimbrelFree, so a replacement must allocate it in a way
// NimbrelFree can release.
int (*gGetStartedDevice)(wchar_t** devicePath) = NimbrelGetStartedDevice;
uint32_t (*gClockSeconds)() = TimeOfDaySeconds;

std::string CreationDateFromCaptureDate(const std::string& d) {
    // Fifteen characters are eight for the date, the separator at position 8, which is skipped,
    // and six for the time. Anything after them, such as fractions of a second, is dropped. The
    // characters are not checked to be digits.
    if (d.size() < 15) return {};
    return d.substr(0, 4) + ":" + d.substr(4, 2) + ":" + d.substr(6, 2) + " " + d.substr(9, 2) + ":" +
           d.substr(11, 2) + ":" + d.substr(13, 2);
}

// Works in two steps. Location 0 opens nothing: it picks a free number, asks the host to connect
// it and answers kICAFileNotFound. A call with a real number then does the open and fills in the
// device object.
ICAError _ICD_OpenDevice(uint32_t locationID, ICAObjectInfo* device) noexcept {
    try {
        if (locationID == 0) {
            // The host opens the new location on a later turn; two opens never share a number.
            uint32_t location = gLocationList.NextFreeLocation(gClockSeconds(), ICDLocationInUse);
            ICDConnectUSBDevice(location);
            return kICAFileNotFound;
        }
        if (!device) return kICAParamError;
        wchar_t* path = nullptr;
        if (gGetStartedDevice(&path) != 0 || !path) return kICAParamError;
        auto handler = std::make_unique<CPTPHandler>(locationID, path);
        // The path is freed as soon as the handler is built, so the handler must not keep this
        // pointer.
        NimbrelFree(path);
        if (!handler->Opened()) return kICAParamError;
        // PTP allows the device info to be read before a session exists, but the storage IDs need
        // one, hence the order. An error here is passed on as it is, while a failed session or
        // storage listing becomes kICACommunicationErr.
        if (ICAError result = handler->GetDeviceInfo(); result != kICANoError) return result;
        if (handler->OpenSession() != kICANoError || handler->GetStorageIDs() != kICANoError)
            return kICACommunicationErr;
        handler->UpdateDeviceProperties();

        auto record = std::make_unique<PTPPrivInfo>();
        record->kind = kKindDevice;
        record->handler = handler.get();
        record->objectInfo = device;
        device->uniqueID = locationID;
        // The lowest bit is set when there is something below the object to browse; storages and
        // folders follow the same rule with their children.
        device->flags = handler->NumOfStorages() > 0 ? 3 : 2;
        device->thumbnailSize = kDeviceThumbnailSize;
        device->dataSize = 0;
        const std::string& model = handler->DeviceInfo().model;
        device->name = model.empty() ? "PTPCamera" : model;
        // The fallback name is for the host's object; the handler is told a name only when the
        // camera reported one.
        if (!model.empty()) handler->SetDeviceName(model);
        device->type = kICADevice;
        device->subtype = kICADeviceCamera;
        // This comes before the event thread starts, so the handler already knows its host object
        // when the first event arrives.
        handler->SetDeviceObjectInfo(device);
        // Until the open succeeds the handler and its record are freed on every way out.
        if (ICAError result = handler->StartEventThread(); result != kICANoError) return result;
        // The location is listed after the last step that can refuse the open, so a refused camera
        // leaves no entry to keep the module running. The unique pointers let go after this, since
        // Add may still throw.
        gLocationList.Add(handler->DevicePath(), locationID);
        device->privateData = record.release();
        handler.release();
        OpenHotPlugApplication();
        return kICANoError;
    } catch (...) {
        return kICAMemoryFull;
    }
}

// Frees what _ICD_OpenDevice handed over, with the session closed while the handler still exists.
// The location list is left alone: removeUsbLocation takes entries out. With privateData null, a
// second close answers kICAParamError.
ICAError _ICD_CloseDevice(ICAObjectInfo* device) noexcept {
    PTPPrivInfo* record = RecordOf(device);
    if (!record || !record->handler) return kICAParamError;
    record->handler->CloseSession();
    delete record->handler;
    delete record;
    device->privateData = nullptr;
    return kICANoError;
}

// Fills in the child at `index` of a storage, folder or device. For a storage or folder the index
// counts in the record's children, for a device in the handler's storages.
ICAError _ICD_GetObjectInfo(const ICAObjectInfo* parent, uint32_t index, ICAObjectInfo* object) noexcept {
    PTPPrivInfo* parentRecord = RecordOf(parent);
    if (!parentRecord || !parentRecord->handler || !object) return kICAParamError;
    CPTPHandler& handler = *parentRecord->handler;
    // Held for the whole call so that a refresh cannot change the children between the range check
    // and their use. The lock is recursive because GetObjectInfo and ListChildren take it again.
    orvel::RecursiveMutexLock lock(handler.Lock());
    try {
        if (parent->type == kICADirectory) {
            if (index >= parentRecord->children.size()) return kICAIndexOutOfRange;
            auto record = std::make_unique<PTPPrivInfo>();
            record->objectHandle = parentRecord->children[index];
            record->handler = &handler;
            record->objectInfo = object;
            object->uniqueID = object->icaObject;
            if (handler.GetObjectInfo(*record, nullptr) != kICANoError) return kICAParamError;
            PTPPrivInfo& r = *record;
            // Ownership passes to the host's object here. If the listing below fails, the record
            // stays attached and _ICD_Cleanup frees it; up to this point the unique pointer does.
            object->privateData = record.release();
            if (r.kind == kKindFolder) {
                object->type = object->subtype = kICADirectory;
                if (handler.ListChildren(r) != kICANoError) return kICAParamError;
                // A folder without a name is shown by its handle in decimal.
                object->name = r.name.empty() ? std::to_string(r.objectHandle) : r.name;
                object->flags = r.children.empty() ? 0 : 1;
            } else {
                FileKind kind = FileKindOf(r.objFmtCode, r.thumbnailSize);
                object->type = kICAFile;
                object->subtype = kind.subtype;
                object->thumbnailSize = kind.thumbnailSize;
                object->flags = kind.flags;
                object->dataSize = r.fileSize;
                // Names are kept whole: a cut name loses its extension and collides with its neighbours.
                object->name = r.name;
                // This adds to the flags from FileKindOf, so it must come after they are assigned.
                if (r.objFmtCode == 0x3800 || r.objFmtCode == 0x3806) object->flags |= 8;
                object->width = r.imageWidth;
                object->height = r.imageHeight;
                // A capture date that is missing or too short leaves the object's creationDate
                // untouched.
                if (std::string date = CreationDateFromCaptureDate(r.captureDate); !date.empty())
                    object->creationDate = date;
            }
            // The record is entered last, once its fields and children are complete, so that a
            // lookup in the map does not find it half filled.
            handler.EnterObject(&r);
            return kICANoError;
        }
        if (parent->type == kICADevice) {
            if (index >= handler.NumOfStorages()) return kICAIndexOutOfRange;
            const StorageRecord& storage = handler.Storages()[index];
            auto record = std::make_unique<PTPPrivInfo>();
            record->kind = kKindStorage;
            // Storages have no object handle of their own. They share this constant, which
            // ListChildren sends as the parent whose objects are wanted.
            record->objectHandle = kStorageHandle;
            record->storageID = storage.storageID;
            record->storageType = storage.storageType;
            record->filesystemType = storage.filesystemType;
            record->accessCapability = storage.accessCapability;
            record->handler = &handler;
            record->objectInfo = object;
            PTPPrivInfo& r = *record;
            object->uniqueID = object->icaObject;
            object->privateData = record.release();
            object->type = object->subtype = kICADirectory;
            object->name = StorageName(storage.storageID);
            if (handler.ListChildren(r) != kICANoError) return kICAParamError;
            object->flags = r.children.empty() ? 0 : 1;
            handler.EnterObject(&r);
            return kICANoError;
        }
        return kICAParamError;
    } catch (...) {
        return kICAMemoryFull;
    }
}

// Undoes _ICD_GetObjectInfo for one object. An object with no record was not filled in or is
// already cleaned up, and that counts as success.
ICAError _ICD_Cleanup(ICAObjectInfo* object) noexcept {
    if (!object) return kICAParamError;
    PTPPrivInfo* record = RecordOf(object);
    if (!record) return kICANoError;
    if (!record->handler) return kICAParamError;
    {
        // The inner block releases the lock before the record is deleted. The map holds plain
        // pointers, so the entry must go first or a later refresh would follow one to freed
        // memory.
        orvel::RecursiveMutexLock lock(record->handler->Lock());
        // Only this record's own entry goes: a refresh may have entered a newer one under the key.
        if (record->handler->FindObject(ObjectMapKey(*record)) == record)
            record->handler->RemoveObject(ObjectMapKey(*record));
        record->children.clear();
    }
    // A device's record stays, because _ICD_CloseDevice still needs it to reach the handler and
    // frees both.
    if (object->type != kICADevice) {
        delete record;
        object->privateData = nullptr;
    }
    return kICANoError;
}

ICAError _ICD_WriteFileData(const ICAObjectInfo*, const char*, const uint8_t*, uint32_t) noexcept {
    return kICAParamError;
}

ICAError _ICD_GetPropertyData(const ICAObjectInfo* object, ICAGetPropertyDataPB* request) noexcept {
    return ICDGetStandardPropertyData(object, request);
}

ICAError _ICD_SetPropertyData(const ICAObjectInfo*, const void*) noexcept { return kICAParamError; }

// Entries that are already in the dictionary are overwritten. A device list without a handler
// answers kICAInvalidResponse and a device without one kICAParamError; other object types succeed
// with nothing added.
ICAError _ICD_AddPropertiesToCFDictionary(const ICAObjectInfo* object,
                                          orvel::Value::Dictionary* dictionary) noexcept {
    if (!object || !dictionary) return kICAParamError;
    try {
        PTPPrivInfo* record = RecordOf(object);
        CPTPHandler* handler = record ? record->handler : nullptr;
        if (object->type == kICADeviceList) {
            if (!handler) return kICAInvalidResponse;
            // No I/O registry here, so no "IORegPath"; a network camera has no USB IDs.
            dictionary->insert_or_assign("locationID", int64_t(handler->LocationID()));
            dictionary->insert_or_assign("idVendor", int64_t(0));
            dictionary->insert_or_assign("idProduct", int64_t(0));
            dictionary->insert_or_assign(kICADeviceCapabilitiesKey, CapabilityArray(handler->Capabilities()));
            dictionary->insert_or_assign("capa", CapabilityArray(handler->Capabilities()));
            return kICANoError;
        }
        if (object->type == kICADevice) {
            if (!handler) return kICAParamError;
            dictionary->insert_or_assign("capa", CapabilityArray(handler->Capabilities()));
            return handler->AddDeviceProperties(*dictionary);
        }
        return kICANoError;
    } catch (...) {
        return kICAMemoryFull;
    }
}

orvel::Value::Array CapabilityArray(uint32_t capabilities) {
    orvel::Value::Array codes;
    if (capabilities & kCapDeleteObject) codes.emplace_back(int64_t(ICAFourCC("del1")));
    if (capabilities & kCapInitiateCapture) codes.emplace_back(int64_t(ICAFourCC("ccni")));
    // One capability bit yields two codes: a camera with kCapDeleteObject and kCapDateTime gives
    // 'del1', 'sclk', 'rclk'.
    if (capabilities & kCapDateTime) {
        codes.emplace_back(int64_t(ICAFourCC("sclk")));
        codes.emplace_back(int64_t(ICAFourCC("rclk")));
    }
    return codes;
}

CPTPHandler* HandlerOfDevice(ICAObject device) {
    const ICAObjectInfo* info = ICDFindObjectInfo(device);
    PTPPrivInfo* record = RecordOf(info);
    // A camera that has been closed has no record left, so it gives null just as an unknown object
    // or one of another type does.
    return info && info->type == kICADevice && record ? record->handler : nullptr;
}

ICAError removeUsbLocation(const std::wstring& devicePath) {
    // The entry is removed before the list is tested for being empty, so dropping the last camera
    // leads to the quit request in the same call.
    std::optional<uint32_t> location = gLocationList.Remove(devicePath);
    if (location) ICDDisconnectUSBDevice(*location);
    if (gLocationList.Empty()) ICDRequestQuit();
    return location ? kICANoError : kICAParamError;
}

ICAError AEEventHandlerCallback(const char* devicePath, size_t length) noexcept {
    try {
        // The path ends at its first zero byte or at the message's end, whichever comes first.
        constexpr size_t kMaxPath = 511;
        std::wstring wide;
        // The cast through uint8_t keeps bytes above 0x7F positive: 0xE9 becomes character 0xE9,
        // not a negative value. Bytes are widened one by one with no decoding, a path over 511
        // bytes is cut, and a null pointer gives an empty path.
        for (size_t i = 0; devicePath && i < length && i < kMaxPath && devicePath[i] != 0; ++i)
            wide += wchar_t(uint8_t(devicePath[i]));
        return removeUsbLocation(wide);
    } catch (...) {
        return kICAMemoryFull;
    }
}

// Must run before ICD_main, whose loop calls through this table.
void InstallCallbacks() {
    gICDCallbackFunctions.openDevice = _ICD_OpenDevice;
    gICDCallbackFunctions.closeDevice = _ICD_CloseDevice;
    gICDCallbackFunctions.periodicTask = ReturnZero;
    gICDCallbackFunctions.getObjectInfo = _ICD_GetObjectInfo;
    gICDCallbackFunctions.cleanup = _ICD_Cleanup;
    gICDCallbackFunctions.readFileData = _ICD_ReadFileData;
    gICDCallbackFunctions.writeFileData = _ICD_WriteFileData;
    gICDCallbackFunctions.getPropertyData = _ICD_GetPropertyData;
    gICDCallbackFunctions.setPropertyData = _ICD_SetPropertyData;
    gICDCallbackFunctions.sendMessage = _ICD_SendMessage;
    gICDCallbackFunctions.addPropertiesToDictionary = _ICD_AddPropertiesToCFDictionary;
}

}  // namespace kavrel
