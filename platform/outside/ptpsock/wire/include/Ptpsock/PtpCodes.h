// The PTP codes this suite speaks: operations, responses, events, device properties, formats.
#pragma once

#include <cstdint>

namespace ptpwire {

// Operations.
enum : uint16_t {
    kOpGetDeviceInfo = 0x1001,
    kOpOpenSession = 0x1002,
    kOpCloseSession = 0x1003,
    kOpGetStorageIDs = 0x1004,
    kOpGetStorageInfo = 0x1005,
    kOpGetNumObjects = 0x1006,
    kOpGetObjectHandles = 0x1007,
    kOpGetObjectInfo = 0x1008,
    kOpGetObject = 0x1009,
    kOpGetThumb = 0x100A,
    kOpDeleteObject = 0x100B,
    kOpInitiateCapture = 0x100E,
    kOpGetDevicePropDesc = 0x1014,
    kOpGetDevicePropValue = 0x1015,
    kOpSetDevicePropValue = 0x1016,
    kOpResetDevicePropValue = 0x1017,
    kOpGetPartialObject = 0x101B,
};

// Responses.
enum : uint16_t {
    kRspOk = 0x2001,
    kRspGeneralError = 0x2002,
    kRspSessionNotOpen = 0x2003,
    kRspOperationNotSupported = 0x2005,
    kRspIncompleteTransfer = 0x2007,
    kRspInvalidStorageId = 0x2008,
    kRspInvalidObjectHandle = 0x2009,
    kRspDevicePropNotSupported = 0x200A,
    kRspStoreFull = 0x200C,
    kRspAccessDenied = 0x200F,
    kRspNoThumbnailPresent = 0x2010,
    kRspDeviceBusy = 0x2019,
    kRspInvalidParentObject = 0x201A,
    kRspInvalidDevicePropFormat = 0x201B,
    kRspInvalidParameter = 0x201D,
    kRspSessionAlreadyOpen = 0x201E,
};

// Events.
enum : uint16_t {
    kEventObjectAdded = 0x4002,
    kEventObjectRemoved = 0x4003,
    kEventStoreAdded = 0x4004,
    kEventStoreRemoved = 0x4005,
    kEventDevicePropChanged = 0x4006,
    kEventCaptureComplete = 0x400D,
};

// Device properties.
enum : uint16_t {
    kPropBatteryLevel = 0x5001,
    kPropImageSize = 0x5003,
    kPropRGBGain = 0x5006,
    kPropDateTime = 0x5011,
};

// Object formats.
enum : uint16_t {
    kFormatUndefined = 0x3000,
    kFormatAssociation = 0x3001,
    kFormatUndefinedImage = 0x3800,
    kFormatExifJpeg = 0x3801,
};

}  // namespace ptpwire
