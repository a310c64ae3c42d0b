// How a PTP/IP camera announces itself through DNS-SD (Avahi), so that the
// transport can report it with a full device description.
//
// Service type "_ptp._tcp", the camera's PTP/IP command port as the service
// port. TXT record (every key optional except kTxtGuid; a camera without a
// valid guid is ignored):
//   guid=   the camera's identifier, braced GUID text, e.g.
//           {6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E5F}
//   name=   friendly name in UTF-8 (default: the service instance name)
//   vid=    vendor ID, hexadecimal without "0x", e.g. 04B0
//   pid=    product ID, hexadecimal without "0x", e.g. 0427
//   pver=   PTP/IP protocol version, hexadecimal without "0x", e.g. 00010000
//   proto=  application protocols, comma-separated, e.g. PTP
#pragma once

namespace ptpip::discovery {

inline constexpr const char* kServiceType = "_ptp._tcp";
inline constexpr const char* kTxtGuid = "guid";
inline constexpr const char* kTxtName = "name";
inline constexpr const char* kTxtVendor = "vid";
inline constexpr const char* kTxtProduct = "pid";
inline constexpr const char* kTxtVersion = "pver";
inline constexpr const char* kTxtProtocols = "proto";

}  // namespace ptpip::discovery
