// The PTP codes this suite speaks: operations, responses, events, device properties, data types
// and formats.
#pragma once

#include <cstdint>

// `using namespace ptpwire::codes;` brings in the codes alone.
namespace ptpwire {
// Names the 16-bit codes of PTP as plain constants, with no logic. The top hex digit tells the
// groups apart: 1 for operations, 2 for responses, 3 for object formats, 4 for events and 5 for
// device properties. The data types lie outside that scheme and mean something only where a type
// is expected. As the namespace is inline, a name is reached as ptpwire::kRspOk as well as through
// codes. All are bare uint16_t values, so the compiler does not notice a code of one group used
// for another.
inline namespace codes {

// Operations.
inline constexpr uint16_t kOpGetDeviceInfo = 0x1001;
// In PTP a session comes before nearly all other operations; kOpGetDeviceInfo is also allowed
// without one.
inline constexpr uint16_t kOpOpenSession = 0x1002;
inline constexpr uint16_t kOpCloseSession = 0x1003;
inline constexpr uint16_t kOpGetStorageIDs = 0x1004;
inline constexpr uint16_t kOpGetStorageInfo = 0x1005;
inline constexpr uint16_t kOpGetNumObjects = 0x1006;
inline constexpr uint16_t kOpGetObjectHandles = 0x1007;
inline constexpr uint16_t kOpGetObjectInfo = 0x1008;
inline constexpr uint16_t kOpGetObject = 0x1009;
inline constexpr uint16_t kOpGetThumb = 0x100A;
inline constexpr uint16_t kOpDeleteObject = 0x100B;
// The numbers have gaps (0x100B is followed by 0x100E here), so a code does not serve as a dense
// table index.
inline constexpr uint16_t kOpInitiateCapture = 0x100E;
inline constexpr uint16_t kOpGetDevicePropDesc = 0x1014;
inline constexpr uint16_t kOpGetDevicePropValue = 0x1015;
inline constexpr uint16_t kOpSetDevicePropValue = 0x1016;
inline constexpr uint16_t kOpResetDevicePropValue = 0x1017;
inline constexpr uint16_t kOpGetPartialObject = 0x101B;

// Responses.
inline constexpr uint16_t kRspOk = 0x2001;
inline constexpr uint16_t kRspGeneralError = 0x2002;
inline constexpr uint16_t kRspSessionNotOpen = 0x2003;
inline constexpr uint16_t kRspOperationNotSupported = 0x2005;
inline constexpr uint16_t kRspIncompleteTransfer = 0x2007;
inline constexpr uint16_t kRspInvalidStorageId = 0x2008;
inline constexpr uint16_t kRspInvalidObjectHandle = 0x2009;
inline constexpr uint16_t kRspDevicePropNotSupported = 0x200A;
inline constexpr uint16_t kRspStoreFull = 0x200C;
inline constexpr uint16_t kRspAccessDenied = 0x200F;
inline constexpr uint16_t kRspNoThumbnailPresent = 0x2010;
inline constexpr uint16_t kRspDeviceBusy = 0x2019;
inline constexpr uint16_t kRspInvalidParentObject = 0x201A;
inline constexpr uint16_t kRspInvalidDevicePropFormat = 0x201B;
inline constexpr uint16_t kRspInvalidParameter = 0x201D;
inline constexpr uint16_t kRspSessionAlreadyOpen = 0x201E;

// Events.
inline constexpr uint16_t kEventObjectAdded = 0x4002;
inline constexpr uint16_t kEventObjectRemoved = 0x4003;
inline constexpr uint16_t kEventStoreAdded = 0x4004;
inline constexpr uint16_t kEventStoreRemoved = 0x4005;
inline constexpr uint16_t kEventDevicePropChanged = 0x4006;
inline constexpr uint16_t kEventCaptureComplete = 0x400D;

// Device properties.
inline constexpr uint16_t kPropBatteryLevel = 0x5001;
inline constexpr uint16_t kPropImageSize = 0x5003;
inline constexpr uint16_t kPropWhiteBalance = 0x5005;
inline constexpr uint16_t kPropRGBGain = 0x5006;
inline constexpr uint16_t kPropDateTime = 0x5011;

// Data types of property values.
inline constexpr uint16_t kTypeUint8 = 0x0002;
inline constexpr uint16_t kTypeUint16 = 0x0004;
// Unlike the integer types this one has no fixed width: the value is a count byte and its units,
// so its size is known only after reading the count.
inline constexpr uint16_t kTypeString = 0xFFFF;

// Object formats.
inline constexpr uint16_t kFormatUndefined = 0x3000;
// An association groups other objects, as a folder does, so code that walks objects must tell it
// from a file by this format.
inline constexpr uint16_t kFormatAssociation = 0x3001;
inline constexpr uint16_t kFormatUndefinedImage = 0x3800;
inline constexpr uint16_t kFormatExifJpeg = 0x3801;

}  // namespace codes
}  // namespace ptpwire
