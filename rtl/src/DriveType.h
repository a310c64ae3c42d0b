// The drive type of a volume from the mount table and sysfs.
#pragma once

#include <orvel/mutex.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace ovv {

// The class of the volume on a block device (major:minor), from the mount table in
// <root>/proc/self/mountinfo and the device's entries under <root>/sys: optical, then
// network, then removable (write-protected or not), else fixed.
// Nothing when the mount table cannot be read or does not show the device.
std::optional<unsigned int> TryClassifyDevice(const std::string& root, unsigned int major,
                                              unsigned int minor);
// The same, fixed when nothing could be read.
unsigned int ClassifyDevice(const std::string& root, unsigned int major, unsigned int minor);

// The classes of volumes, by the mount table and sysfs below a root (empty: this system), each
// computed once per volume and kept for the life of the object. A device is classified the first
// time its volume is met; the class is never corrected. A device missing from the mount table is
// fixed and is not recorded, so a later call tries again.
class DriveTypes {
public:
    explicit DriveTypes(std::string root) : m_root(std::move(root)) {}

    unsigned int OfVolume(std::int16_t volume, unsigned int major, unsigned int minor);
    // Whether a class is known for the volume already, and which.
    bool Known(std::int16_t volume, unsigned int* type) const;
    // The class of the volume the item at `path` lies on; fixed when it cannot be examined.
    unsigned int OfPath(const std::string& path);

private:
    const std::string m_root;
    mutable orvel::Mutex m_mutex;
    std::map<std::int16_t, unsigned int> m_types ORVEL_GUARDED_BY(m_mutex);
};

// The library's own, for this system, kept for the life of the process.
DriveTypes& SystemDriveTypes();

}  // namespace ovv
