// The device path: a self-contained text naming one camera,
//   ptpip://HOST:PORT/{GUID}
// HOST an IPv4 address, a host name, or an IPv6 address in brackets;
// PORT decimal 1-65535; GUID the camera's identifier (braced GUID text).
#pragma once

#include "Ptpsock/PtpipPacket.h"

#include <optional>
#include <string>
#include <string_view>

namespace ptpsock {

struct DevicePath {
    std::string host;  // without brackets
    uint16_t port = ptpip::kDefaultPort;
    ptpip::Guid guid{};
};

// Longest path accepted: callers keep paths in 256-character buffers.
constexpr size_t kMaxDevicePath = 255;

std::optional<DevicePath> parseDevicePath(std::string_view text);
std::string formatDevicePath(const DevicePath& path);

}  // namespace ptpsock
