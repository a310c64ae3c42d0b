// The static list of cameras: one camera per line,
//   HOST PORT {GUID} VENDOR PRODUCT VERSION PROTOCOLS NAME...
// VENDOR, PRODUCT and VERSION hexadecimal (no "0x"), PROTOCOLS comma-separated,
// NAME the rest of the line. Blank lines and lines starting with '#' are
// skipped; so is every malformed line.
#pragma once

#include "DeviceReporter.h"

#include <string>
#include <string_view>
#include <vector>

namespace ptpsock {

struct ListedCamera {
    std::string path;  // the device path
    CameraInfo info;
};

std::vector<ListedCamera> parseCameraList(std::string_view text);
// Nothing when the file is missing, unreadable or larger than 1 MiB.
std::vector<ListedCamera> readCameraList(const std::string& file);

}  // namespace ptpsock
