// Transport statuses the daemon tells apart.
#pragma once

#include <cstdint>

// Values of the transport's PTPS_ACCESS_DENIED, PTPS_BUSY and PTPS_DEV_NOT_EXIST.
constexpr uint32_t kTransportAccessDenied = 0x80070005;
constexpr uint32_t kTransportBusy = 0x800700AA;
constexpr uint32_t kTransportDeviceMissing = 0x80070037;
