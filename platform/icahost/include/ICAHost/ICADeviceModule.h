// The device-module host: the callback table a camera module fills, the records it fills in,
// and the calls it makes back into the host (which runs the module's loop in ICD_main).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "orvel/value.h"

using ICAError = int32_t;
using ICAObject = uint32_t;

// Four-character codes: the first character in the most significant byte.
constexpr uint32_t ICAFourCC(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
         uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
}

enum : ICAError {
  kICANoError = 0,
  kICAFileNotFound = -43,
  kICAParamError = -50,
  kICAMemoryFull = -108,
  kICACommunicationErr = -9900,
  kICAIndexOutOfRange = -9907,
  kICADeviceRefused = -9909,
  kICAInvalidResponse = -9913,
  kICAUnsupportedEvent = -9918,
};

enum : uint32_t {
  kICADevice = ICAFourCC("icdv"),
  kICADeviceCamera = ICAFourCC("cmra"),
  kICADirectory = ICAFourCC("dire"),
  kICAFile = ICAFourCC("file"),
  kICAFileImage = ICAFourCC("imag"),
  kICAFileMovie = ICAFourCC("moov"),
  kICAFileAudio = ICAFourCC("audo"),
  kICAFileOther = ICAFourCC("othe"),
  kICAThumbnail = ICAFourCC("thum"),
  kICADeviceList = ICAFourCC("objl"),  // a device's entry in the host's device list
};

// What a notification tells about its object.
enum : uint32_t {
  kICANotificationTypeObjectAdded = ICAFourCC("oadd"),
  kICANotificationTypeObjectRemoved = ICAFourCC("orem"),
  kICANotificationTypeObjectInfoChanged = ICAFourCC("oich"),
  kICANotificationTypeStoreAdded = ICAFourCC("sadd"),
  kICANotificationTypeStoreRemoved = ICAFourCC("srem"),
  kICANotificationTypeStoreFull = ICAFourCC("sful"),
  kICANotificationTypeStoreInfoChanged = ICAFourCC("sich"),
  kICANotificationTypeDeviceInfoChanged = ICAFourCC("dich"),
  kICANotificationTypeDevicePropertyChanged = ICAFourCC("dpch"),
  kICANotificationTypeDeviceWasReset = ICAFourCC("dwst"),
  kICANotificationTypeCaptureComplete = ICAFourCC("ccmp"),
  kICANotificationTypeRequestObjectTransfer = ICAFourCC("rqot"),
  kICANotificationTypeTransactionCanceled = ICAFourCC("txcn"),
  kICANotificationTypeUnreportedStatus = ICAFourCC("urst"),
};

// Keys of a device's property dictionary that the host reads.
inline constexpr const char* kICADeviceCapabilitiesKey = "capabilities";

// The error field every parameter block starts with.
struct ICAHeader {
  int16_t err = 0;
  uint32_t refcon = 0;
};

// A message for a module's object: its type, data in and out (dataSize bytes at dataPtr; a message
// may lower dataSize to what it wrote) and a type-specific value (a cookie for 'mged').
struct ICAMessage {
  uint32_t messageType = 0;
  uint32_t startByte = 0;
  void* dataPtr = nullptr;
  uint32_t dataSize = 0;
  uint32_t dataType = 0;
};

struct ICAObjectSendMessagePB {
  ICAHeader header;
  ICAObject object = 0;
  ICAMessage message;
  uint32_t result = 0;
};

// Called by a module for a message that succeeded.
using ICDCompletion = void (*)(ICAObjectSendMessagePB* pb) noexcept;

// A standard property of an object the host answers itself (name, sizes, dates).
struct ICAGetPropertyDataPB {
  ICAHeader header;
  uint32_t property =
      0;  // a four-character code: 'name', 'dsiz', 'type', 'styp', 'thsz', 'wdth', 'hght', 'date'
  void* dataPtr = nullptr;
  uint32_t dataSize = 0;    // room at dataPtr
  uint32_t actualSize = 0;  // what the property needs
};

// The fixed pass-through record of the 'pass' message: any PTP transaction. At most four
// parameters each way; dataSize bytes follow the record.
struct ICAPTPPassThroughPB {
  uint32_t commandCode = 0;
  uint32_t resultCode = 0;
  uint32_t numOfInputParams = 0;
  uint32_t numOfOutputParams = 0;
  uint32_t params[4] = {};
  uint32_t dataUsageMode = 0;  // 0 data out, 1 data in, 2 no data
  uint32_t flags = 0;
  uint32_t dataSize = 0;
  uint8_t data[1] = {};
};
inline constexpr size_t kICAPTPPassThroughHeaderSize = offsetof(ICAPTPPassThroughPB, data);

// The host's record of a device, storage, folder or file, as a module fills it. Texts are UTF-8
// and kept whole (no fixed-size fields, so long camera names are not cut).
struct ICAObjectInfo {
  ICAObject icaObject = 0;  // the host's number of the object
  uint32_t uniqueID = 0;
  uint32_t type = 0;
  uint32_t subtype = 0;
  uint32_t thumbnailSize = 0;
  uint32_t dataSize = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t flags = 0;
  std::string name;
  std::string creationDate;  // "YYYY:MM:DD hh:mm:ss" or empty
  void* privateData = nullptr;
};

// A thumbnail record a module fills for a device picture: width × height RGBA pixels.
struct ICAThumbnail {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t dataSize = 0;
  uint8_t* data = nullptr;  // room for dataSize bytes, given by the caller
};

// The module's callbacks, called on the thread that runs ICD_main. Each is noexcept.
struct ICDCallbackFunctions {
  ICAError (*openDevice)(uint32_t locationID, ICAObjectInfo* device) noexcept = nullptr;
  ICAError (*closeDevice)(ICAObjectInfo* device) noexcept = nullptr;
  ICAError (*periodicTask)(ICAObjectInfo* device) noexcept = nullptr;
  ICAError (*getObjectInfo)(const ICAObjectInfo* parent, uint32_t index,
                            ICAObjectInfo* object) noexcept = nullptr;
  ICAError (*cleanup)(ICAObjectInfo* object) noexcept = nullptr;
  ICAError (*getPropertyData)(const ICAObjectInfo* object, ICAGetPropertyDataPB* request) noexcept = nullptr;
  ICAError (*setPropertyData)(const ICAObjectInfo* object, const void* request) noexcept = nullptr;
  // Reads `*length` bytes of `dataType` at `offset` into `buffer`; `*length` becomes what was read.
  ICAError (*readFileData)(const ICAObjectInfo* object, uint32_t dataType, uint8_t* buffer, uint32_t offset,
                           uint32_t* length) noexcept = nullptr;
  ICAError (*writeFileData)(const ICAObjectInfo* object, const char* name, const uint8_t* buffer,
                            uint32_t length) noexcept = nullptr;
  ICAError (*sendMessage)(const ICAObjectInfo* object, ICAObjectSendMessagePB* message,
                          ICDCompletion completion) noexcept = nullptr;
  ICAError (*addPropertiesToDictionary)(const ICAObjectInfo* object,
                                        orvel::Value::Dictionary* dict) noexcept = nullptr;
};

extern ICDCallbackFunctions gICDCallbackFunctions;

// A module's handler of the daemon's drop request: the device path as the message carried it.
using ICDDropDeviceHandler = ICAError (*)(const char* devicePath, size_t length) noexcept;
void ICDInstallDropDeviceHandler(ICDDropDeviceHandler handler) noexcept;

// Serves the module until it asks to quit or the process gets SIGTERM; then closes every device
// and returns 0 (1 when the host could not set up its message sockets).
int ICD_main(int argc, char** argv) noexcept;

// Registers a new location; the host opens it on a later turn of its loop.
ICAError ICDConnectUSBDevice(uint32_t locationID) noexcept;
// The host closes the device of that location on a later turn of its loop.
ICAError ICDDisconnectUSBDevice(uint32_t locationID) noexcept;
// Asks the loop to close every device and return from ICD_main.
void ICDRequestQuit() noexcept;
// Runs `action` on the module loop's thread: queued from another thread (never waiting for the
// loop), at once on the loop's own thread or when no loop runs. Our addition: a module's camera
// thread hands the host's part of an event over this way.
void ICDPerformOnLoop(std::function<void()> action) noexcept;
// The host's record of `object`, or null once it is gone. On the loop's thread only.
const ICAObjectInfo* ICDFindObjectInfo(ICAObject object) noexcept;
// Whether a location is registered (connected and not yet disconnected).
bool ICDLocationInUse(uint32_t locationID) noexcept;

// A new child of `parent` at `index` (the module's own numbering): the host describes it through
// getObjectInfo and gives its number. Called from another thread, it waits for the loop.
ICAError ICDNewObjectInfoCreated(const ICAObjectInfo* parent, uint32_t index, ICAObject* newObject) noexcept;
// A cookie for the event data of the next notification about `object`; the host hands it to
// subscribers with that notification, and they fetch the data by it ('mged').
ICAError ICDCreateEventDataCookie(ICAObject object, uint32_t* cookie) noexcept;
// Tells the host's subscribers about `object`; an ObjectRemoved also cleans the object up. From
// another thread it is queued to the loop and never waits for it.
ICAError ICDSendNotification(ICAObject object, uint32_t notificationType) noexcept;
// Answers a standard property of `object` from what the host knows of it: kICAParamError for a
// property it does not know, kICAMemoryFull when the room is too small (actualSize says the need).
ICAError ICDGetStandardPropertyData(const ICAObjectInfo* object, ICAGetPropertyDataPB* request) noexcept;

// The entry of the module bundle's Resources/DeviceInfo.plist for `deviceName`, else its
// "default" entry; kICAFileNotFound when neither is there.
ICAError ICDCopyDeviceInfoDictionary(const std::string& deviceName,
                                     orvel::Value::Dictionary* dictionary) noexcept;
// Reads a PNG picture and scales it into `thumbnail` (width × height RGBA, dataSize bytes).
ICAError ICDCreateICAThumbnailFromICNS(const std::string& path, ICAThumbnail* thumbnail) noexcept;
