// The module's callbacks for the device-module host, its location list and its drop handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ICAHost/ICADeviceModule.h"
#include "LocationList.h"

namespace kavrel {

class CPTPHandler;

// The open cameras; the module quits when the last one is dropped.
extern LocationList gLocationList;

// Where an open takes the device the daemon started the module for, and the clock that seeds
// location numbers: the daemon's client call and time() unless a test puts its own.
extern int (*gGetStartedDevice)(wchar_t** devicePath);
extern uint32_t (*gClockSeconds)();  // also this computer's time for the camera's clock

// Fills the host's callback table (all eleven slots).
void InstallCallbacks();

ICAError _ICD_OpenDevice(uint32_t locationID, ICAObjectInfo* device) noexcept;
ICAError _ICD_CloseDevice(ICAObjectInfo* device) noexcept;
ICAError _ICD_GetObjectInfo(const ICAObjectInfo* parent, uint32_t index, ICAObjectInfo* object) noexcept;
ICAError _ICD_Cleanup(ICAObjectInfo* object) noexcept;
ICAError _ICD_ReadFileData(const ICAObjectInfo* object, uint32_t dataType, uint8_t* buffer, uint32_t offset,
                           uint32_t* length) noexcept;
ICAError _ICD_WriteFileData(const ICAObjectInfo* object, const char* name, const uint8_t* buffer,
                            uint32_t length) noexcept;
ICAError _ICD_GetPropertyData(const ICAObjectInfo* object, ICAGetPropertyDataPB* request) noexcept;
ICAError _ICD_SetPropertyData(const ICAObjectInfo* object, const void* request) noexcept;
ICAError _ICD_AddPropertiesToCFDictionary(const ICAObjectInfo* object,
                                          orvel::Value::Dictionary* dictionary) noexcept;
ICAError _ICD_SendMessage(const ICAObjectInfo* object, ICAObjectSendMessagePB* message,
                          ICDCompletion completion) noexcept;

// The daemon's drop request: the device path as the message carried it (read within `length`).
ICAError AEEventHandlerCallback(const char* devicePath, size_t length) noexcept;
// Disconnects the location of that path (0) or answers kICAParamError; asks the host to quit
// when no location is left either way.
ICAError removeUsbLocation(const std::wstring& devicePath);

// The read-clock message: the camera's date text and its terminator into the message's data
// (kICAMemoryFull when it does not fit; the data is then left alone).
ICAError GetDateTime(CPTPHandler& handler, ICAMessage& message);

// The capability codes the host is shown: 'del1', 'ccni', then 'sclk' and 'rclk', as the camera allows.
orvel::Value::Array CapabilityArray(uint32_t capabilities);

// The handler of the host's device object `device` while it is open, else null (loop thread).
CPTPHandler* HandlerOfDevice(ICAObject device);

// "YYYY:MM:DD hh:mm:ss" from a capture date "YYYYMMDDThhmmss…"; empty when it is shorter.
std::string CreationDateFromCaptureDate(const std::string& captureDate);

}  // namespace kavrel
