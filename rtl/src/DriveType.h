// The drive type of a volume from the mount table and sysfs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ovv {

// The class of the volume on a block device (major:minor), from the mount table in
// <root>/proc/self/mountinfo and the device's entries under <root>/sys: optical, then
// network, then removable (write-protected or not), else fixed.
// Nothing when the mount table cannot be read or does not show the device.
std::optional<unsigned int> TryClassifyDevice(const std::string& root, unsigned int major,
                                              unsigned int minor);
// The same, fixed when nothing could be read.
unsigned int ClassifyDevice(const std::string& root, unsigned int major, unsigned int minor);

// The class of a volume, computed once per volume and kept for the life of the process.
// The device is classified the first time its volume is met; the class is never corrected.
// A device missing from the mount table is fixed and is not recorded, so a later call tries again.
unsigned int DriveTypeOfVolume(std::int16_t volume, unsigned int major, unsigned int minor);
// Whether a class is known for the volume already, and which.
bool KnownDriveType(std::int16_t volume, unsigned int* type);

// Tests classify fixture trees instead of this system's; they may also forget what is known.
void SetDriveTypeRootForTesting(const std::string& root);
void ForgetDriveTypesForTesting();

}  // namespace ovv
