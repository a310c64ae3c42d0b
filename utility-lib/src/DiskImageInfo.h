// The list of attached disk images, read from the mount table and the loop devices' backing
// files, and the questions asked of it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <orvel/value.h>

namespace borrin {

// "loopN", a loop device's name (N at most nine digits).
bool IsLoopName(std::string_view name);

// In the shape DiskImage::frameworkInfomation gives, from <systemRoot>/proc/self/mountinfo and
// <systemRoot>/sys/block/loopN/loop/backing_file; nothing when either cannot be read.
std::optional<orvel::Value> ReadDiskImageInfo(const std::filesystem::path& systemRoot);
// Each image's first mount point to its path; entries of another shape are passed over.
orvel::Value::Dictionary MountedVolumeTable(const orvel::Value& info);
// The loop device mounted at the point.
std::optional<std::string> DeviceMountedAt(const orvel::Value& info, const std::string& mountPoint);

}  // namespace borrin
