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
// Nothing when the file is missing, unreadable, no regular file or larger than 1 MiB.
std::vector<ListedCamera> readCameraList(const std::string& file);
// The cameras of `file` and then of each file named "*.conf" in `dropInFolder` (in name order, at
// most kMaxDropInFiles): administrators list their cameras in files of their own there, which no
// upgrade of the shipped list meets. A camera listed again (the same device path) counts once.
std::vector<ListedCamera> readCameraLists(const std::string& file, const std::string& dropInFolder);
constexpr size_t kMaxDropInFiles = 256;

}  // namespace ptpsock
