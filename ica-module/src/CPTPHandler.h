// One PTP session with one network camera: its transactions, device information, storages,
// the index of its object tree, the whole-object cache and the ring of recent events.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "orvel/mutex.h"

#include "ICAHost/ICADeviceModule.h"
#include "PTPPrivInfo.h"
#include "PtpDatasets.h"
#include "Ptpsock/PtpCodes.h"
#include "Ptpsock/PtpiTransport.h"

namespace kavrel {

// The transport, created once at start-up; every handler makes its device object from it.
extern PtpiTransport* gTransport;

// The PTP codes, from the shared table.
using namespace ptpwire::codes;

enum : uint32_t {
    kCapPartialObject = 0x01,
    kCapDeleteObject = 0x02,
    kCapInitiateCapture = 0x04,
    kCapDateTime = 0x08,
    kCapNumObjects = 0x10,
};

// Thumbnail sizes the host is told: a picture's JPEG thumbnail, the device picture.
constexpr uint32_t kImageThumbnailSize = 49166;
constexpr uint32_t kDeviceThumbnailSize = 9229;
// The largest object kept whole in memory for a camera without partial reads.
constexpr uint32_t kMaxCachedObject = 256u * 1024 * 1024;
// The largest dataset taken from a camera (a handle array of four million objects).
constexpr uint32_t kMaxDataset = 16u * 1024 * 1024;

// A stored event: a PTP event container of at most three parameters (24 bytes).
struct EventRecord {
    uint32_t length = 0;
    uint16_t type = 0;
    uint16_t code = 0;
    uint32_t transactionID = 0;
    uint32_t params[3] = {};
};
constexpr uint32_t kEventContainerSize = 24;
// The container a camera's event makes: parameters beyond three are dropped, and the length
// counts only those kept.
EventRecord EventContainer(const PtpiEvent& event);
// The container's bytes as the camera would send them (little-endian), `length` bytes.
std::vector<uint8_t> EventContainerBytes(const EventRecord& event);

class CPTPHandler {
public:
    CPTPHandler(uint32_t locationID, const wchar_t* devicePath);
    virtual ~CPTPHandler();
    CPTPHandler(const CPTPHandler&) = delete;
    CPTPHandler& operator=(const CPTPHandler&) = delete;

    // Session.
    ICAError GetDeviceInfo();
    ICAError OpenSession();
    ICAError CloseSession();
    ICAError GetStorageIDs();
    ICAError GetStorageInfo(uint32_t storageID, StorageRecord& record);
    ICAError GetNumObjects(uint32_t storageID, uint16_t format, uint32_t parent, uint32_t* count);
    ICAError ReopenDevice();
    ICAError CancelTransaction();

    // Object tree and reads.
    ICAError GetObjectInfo(PTPPrivInfo& record, ObjectInfoRecord* parsed);
    ICAError GetObjectHandles(uint32_t storageID, uint16_t format, uint32_t parent, PTPPrivInfo& record);
    // The children of a storage or folder as the camera lists them, each handle once across the
    // tree: one the folder itself or another folder already holds is left out, so a camera whose
    // folders form a cycle is unfolded once.
    ICAError ListChildren(PTPPrivInfo& folder);
    // Enters `handle` among `folder`'s children where the camera now lists it, the others keeping
    // their places (the host numbers them alike); its index, or nothing when the folder may not hold it.
    ICAError InsertChild(PTPPrivInfo& folder, uint32_t handle, std::optional<uint32_t>& index);
    // Takes a handle out of every folder's children and the map (the camera no longer has it).
    void DropHandle(uint32_t handle);
    ICAError GetPartialObject(const PTPPrivInfo* record, uint8_t* buffer, uint32_t offset, uint32_t size,
                              uint32_t* length);
    ICAError GetObject(const PTPPrivInfo* record, uint8_t* buffer, uint32_t offset, uint32_t size,
                       uint32_t* length);
    ICAError GetThumb(const PTPPrivInfo* record, uint8_t* buffer, uint32_t bufferSize, uint32_t* length);
    ICAError DeleteObject(const PTPPrivInfo* record);
    ICAError InitiateCapture();
    ICAError RefreshCameraContents();

    // The object map (the tree's index by handle), guarded like every other part of the session.
    void EnterObject(PTPPrivInfo* record);
    void RemoveObject(uint32_t key);
    PTPPrivInfo* FindObject(uint32_t key);
    size_t ObjectCount();

    // Device properties: the generic operations (data bytes as the camera sends them) and the
    // texts shown for the standard ones, read once after the open.
    ICAError GetDeviceProp(uint16_t code, uint8_t* buffer, uint32_t& length);
    ICAError GetDevicePropDesc(uint16_t code, uint8_t* buffer, uint32_t& length);
    ICAError SetDeviceProp(uint16_t code, const uint8_t* data, uint32_t size);
    ICAError ResetDeviceProp(uint16_t code);
    ICAError UpdateDeviceProperties();
    ICAError GetDevPropBatteryLevel() { return UpdatePropertyText(0x5001); }
    ICAError GetDevPropImageSize() { return UpdatePropertyText(0x5003); }
    ICAError GetDevPropRGBGain() { return UpdatePropertyText(0x5006); }
    ICAError GetDevPropWhiteBalance() { return UpdatePropertyText(0x5005); }
    ICAError GetDevPropFocusMode() { return UpdatePropertyText(0x500A); }
    ICAError GetDevPropExposureMeteringMode() { return UpdatePropertyText(0x500B); }
    ICAError GetDevPropFlashMode() { return UpdatePropertyText(0x500C); }
    ICAError GetDevPropExposureProgramMode() { return UpdatePropertyText(0x500E); }
    ICAError GetDevPropStillCaptureMode() { return UpdatePropertyText(0x5013); }
    ICAError GetDevPropEffectMode() { return UpdatePropertyText(0x5017); }
    ICAError GetDevPropFocusMeteringMode() { return UpdatePropertyText(0x501C); }
    // The camera's clock: set to this computer's local time, or read as its text.
    ICAError SetDevPropDateTime();
    ICAError GetDevPropDateTime(std::string& text);
    // Adds "device properties" (key to text, for each text the camera has) to `dictionary`.
    ICAError AddDeviceProperties(orvel::Value::Dictionary& dictionary);
    // The text of a standard property, or nothing when the camera does not list it.
    std::optional<std::string> PropertyText(uint16_t code);

    // Events: the camera's event thread (started once the open succeeded, ended by the
    // destructor; kICAMemoryFull when it cannot start) and the ring of the twenty most recent
    // stored events with their cookies.
    ICAError StartEventThread();
    void StoreEvent(const EventRecord& event, uint32_t cookie);
    // The stored event of `cookie`, or nothing when it is not (or no longer) in the ring.
    std::optional<EventRecord> FindEvent(uint32_t cookie);

    // Pass-through of any transaction an Image Capture client composes.
    ICAError PassThrough(ICAPTPPassThroughPB& record);
    ICAError PassThrough_v2(orvel::Value::Dictionary& dictionary, const orvel::Data& command,
                            const orvel::Data* dataOut);

    orvel::RecursiveMutex& Lock() ORVEL_RETURN_CAPABILITY(m_lock) { return m_lock; }

    // Read-only views for the module's callbacks and tests.
    bool Opened() const { return mOpened; }
    uint32_t Capabilities() const { return m_capabilityFlags; }
    const DeviceInfoRecord& DeviceInfo() const { return mDeviceInfo; }
    const std::vector<StorageRecord>& Storages() const { return mStorages; }
    uint32_t NumOfStorages() const { return uint32_t(mStorages.size()); }
    const std::wstring& DevicePath() const { return mDevicePath; }
    const std::string& DeviceName() const { return mDeviceName; }
    void SetDeviceName(const std::string& name);
    uint32_t LocationID() const { return mLocationID; }
    ICAObjectInfo* DeviceObjectInfo() const { return mDeviceObjectInfo; }
    void SetDeviceObjectInfo(ICAObjectInfo* info) { mDeviceObjectInfo = info; }
    bool HasPropertyText(uint16_t code) const { return m_propertyTexts.count(code) != 0; }
    std::optional<uint32_t> CachedHandle() const;

private:
    // Runs one transaction without a data phase.
    ICAError Transact(uint16_t op, std::initializer_list<uint32_t> params, PtpiResponse& rsp);
    // Runs one transaction with data in: at most `room` bytes land in `buffer`, the rest is dropped;
    // `announced` is what the camera meant to send.
    ICAError TransactIn(uint16_t op, std::initializer_list<uint32_t> params, uint8_t* buffer, uint64_t room,
                        uint64_t& received, uint64_t& announced, PtpiResponse& rsp);
    // A dataset: the whole data phase, refused beyond kMaxDataset.
    ICAError TransactDataset(uint16_t op, std::initializer_list<uint32_t> params, std::vector<uint8_t>& data);
    // Runs one transaction with a data-out phase of `size` bytes.
    ICAError TransactOut(uint16_t op, std::initializer_list<uint32_t> params, const uint8_t* data,
                         uint32_t size, PtpiResponse& rsp);
    // Reads one property's value (at most `room` bytes) into `value`; the read's result.
    ICAError ReadProperty(uint16_t code, uint32_t room, std::vector<uint8_t>& value);
    ICAError UpdatePropertyText(uint16_t code);
    void EmptyCache() ORVEL_REQUIRES(m_lock);
    // Every handle some storage or folder of the map holds as a child, but `except`'s.
    std::set<uint32_t> ListedHandles(const PTPPrivInfo* except) ORVEL_REQUIRES(m_lock);
    // `listed` without repeats, without `folder` itself and without handles other folders hold.
    std::vector<uint32_t> OwnChildren(const PTPPrivInfo& folder, const std::vector<uint32_t>& listed)
        ORVEL_REQUIRES(m_lock);

    // Waits on `device` for the camera's events until that fails.
    void EventThread(PtpiDev* device);
    // A transport step failed: the transport ends a device object after a cut transfer or a
    // cancel, so the next transaction renews it. kICACommunicationErr.
    ICAError TransportFailed() ORVEL_REQUIRES(m_lock);
    // Whether a device is there to transact with; after a transport failure a fresh device object
    // and a fresh session are opened first (never from the event thread, which waits on the old one).
    bool SessionReady() ORVEL_REQUIRES(m_lock);
    void ReleaseRetiredDevices() ORVEL_REQUIRES(m_lock);

    mutable orvel::RecursiveMutex m_lock;
    bool m_sessionFailed ORVEL_GUARDED_BY(m_lock) = false;
    // Devices given up while the event thread may still wait on one: released once it has ended.
    std::vector<PtpiDev*> m_retiredDevices ORVEL_GUARDED_BY(m_lock);
    // The event thread waits on a retired device: a new one starts once it has ended.
    bool m_eventsToRestart ORVEL_GUARDED_BY(m_lock) = false;
    std::atomic<bool> m_eventsEnded{false};
    PtpiDev* mDevice = nullptr;
    std::thread mEventThread;
    std::map<uint16_t, std::string> m_propertyTexts;
    std::wstring mDevicePath;
    ICAObjectInfo* mDeviceObjectInfo = nullptr;
    std::vector<StorageRecord> mStorages;
    std::string mDeviceName = "PTPIPCamera";
    uint32_t mLocationID = 0;
    uint32_t m_capabilityFlags = 0;
    bool mOpened = false;
    DeviceInfoRecord mDeviceInfo;
    std::map<uint32_t, PTPPrivInfo*> mObjectMap ORVEL_GUARDED_BY(m_lock);
    uint32_t mCachedHandle ORVEL_GUARDED_BY(m_lock) = 0;
    std::vector<uint8_t> mObjectCache ORVEL_GUARDED_BY(m_lock);
    bool mCacheValid ORVEL_GUARDED_BY(m_lock) = false;
    std::array<EventRecord, 20> mEventData ORVEL_GUARDED_BY(m_lock){};
    std::array<uint32_t, 20> mEventCookies ORVEL_GUARDED_BY(m_lock){};
    uint32_t mEventIndex ORVEL_GUARDED_BY(m_lock) = 0;
};

// Object format code to a four-character file type ('????' for codes without one).
uint32_t FormatToFileType(uint16_t format);

struct FileKind {
    uint32_t subtype;
    uint32_t thumbnailSize;
    uint32_t flags;
};
// The host's subtype, thumbnail size and flags of a file of `format`.
FileKind FileKindOf(uint16_t format, uint32_t cameraThumbnailSize);
// Whether a 'thum' read of an object of `format` is served (pictures and movies).
bool ServesThumbnail(uint16_t format);

struct ThumbnailRect {
    int16_t top, left, bottom, right;
};
// Fits a rectangle into 128 pixels, keeping its proportions; top and left become 0.
ThumbnailRect ScaleThumbnailRect(ThumbnailRect rect);

}  // namespace kavrel
