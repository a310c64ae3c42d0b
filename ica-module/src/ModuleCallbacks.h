// The module's callbacks for the device-module host, its location list and its drop handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ICAHost/ICADeviceModule.h"
#include "LocationList.h"

namespace kavrel {

// The open cameras; the module quits when the last one is dropped.
extern LocationList gLocationList;

// Where an open takes the device the daemon started the module for, and the clock that seeds
// location numbers: the daemon's client call and time() unless a test puts its own.
extern int (*gGetStartedDevice)(wchar_t** devicePath);
extern uint32_t (*gClockSeconds)();

// Fills the host's callback table (the first eleven slots).
void InstallCallbacks();

ICAError _ICD_OpenDevice(uint32_t locationID, ICAObjectInfo* device) noexcept;
ICAError _ICD_CloseDevice(ICAObjectInfo* device) noexcept;
ICAError _ICD_GetObjectInfo(const ICAObjectInfo* parent, uint32_t index, ICAObjectInfo* object) noexcept;
ICAError _ICD_Cleanup(ICAObjectInfo* object) noexcept;
ICAError _ICD_ReadFileData(const ICAObjectInfo* object, uint32_t dataType, uint8_t* buffer, uint32_t offset,
                           uint32_t* length) noexcept;
ICAError _ICD_WriteFileData(const ICAObjectInfo* object, const char* name, const uint8_t* buffer,
                            uint32_t length) noexcept;

// The daemon's drop request: the device path as the message carried it (read within `length`).
ICAError DropDeviceHandler(const char* devicePath, size_t length) noexcept;
// Disconnects the location of that path (0) or answers kICAParamError; asks the host to quit
// when no location is left either way.
ICAError removeUsbLocation(const std::wstring& devicePath);

// "YYYY:MM:DD hh:mm:ss" from a capture date "YYYYMMDDThhmmss…"; empty when it is shorter.
std::string CreationDateFromCaptureDate(const std::string& captureDate);

}  // namespace kavrel
