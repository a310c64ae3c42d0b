// Finding the handler line that serves a device in the handler registration
// files: lines of daemon GUID, vendor ID, product ID, application protocol and
// command.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace nimbrel {

struct HandlerSettings {
    std::string stackGuid;
    uint32_t protocolVersion = 0;
    int32_t requireExactVersion = 0;
    std::string folder;      // where the registration files lie
    uid_t trustedOwner = 0;  // besides root, whose files count (the daemon's own user)
};

struct HandlerLine {
    std::string guid;
    uint32_t vendorId = 0;
    uint32_t productId = 0;
    std::string protocol;
    std::string command;  // empty: the Image Capture module
};

// Parses one line; false for lines with fewer than four fields or a field too long.
bool ParseHandlerLine(const std::string& line, HandlerLine& handler);

// Whether this daemon handles the device; the deciding line's command goes to
// `command`. `protocols` may be empty (the device then speaks "$DSC").
bool FindHandler(const HandlerSettings& settings, uint32_t vendorId, uint32_t productId, uint32_t version,
                 const std::vector<std::wstring>& protocols, std::string& command);

}  // namespace nimbrel
