/*
 * Sorts volumes into drive classes by looking up a device in the mount table and then reading its
 * sysfs entries. The checks run in a fixed order and the first match decides. DriveTypes puts a
 * cache keyed by volume number in front of this, guarded by a mutex. Paths are built below a given
 * root, so the same code can run on a directory tree laid out like the system's.
 */
#include "DriveType.h"

#include <OvbKestonRTL/OvvVolumes.h>
#include <orvel/file_items.h>
#include <orvel/mount_table.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace ovv {
namespace {

using orvel::Mount;

// The first mount of a device in the mount table.
std::optional<Mount> FindMount(const std::string& root, unsigned int major, unsigned int minor) {
    for (Mount& mount : orvel::readMountTable(root))
        if (mount.major == major && mount.minor == minor) return std::move(mount);
    return std::nullopt;
}

// A file that cannot be opened gives an empty line, so the comparisons in the callers simply come
// out false.
std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The device's folder in sysfs, links resolved; empty when there is none.
std::string SysfsDevice(const std::string& root, unsigned int major, unsigned int minor) {
    const std::string link = root + "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    char* resolved = realpath(link.c_str(), nullptr);
    if (!resolved) return {};
    std::string path = resolved;
    std::free(resolved);
    return path;
}

bool IsOpticalVolume(const Mount& mount, const std::string& device) {
    // The file system type alone is enough here, even when the device has no sysfs folder.
    if (mount.type == "iso9660" || mount.type == "udf") return true;
    // SCSI peripheral type 5: CD/DVD.
    return !device.empty() && ReadFirstLine(device + "/device/type") == "5";
}

// A partition's disk is its parent folder in sysfs.
std::string DiskOf(const std::string& device) {
    // Only partitions have a "partition" entry. For a device ending in "/block/sda/sda1" the
    // result ends in "/block/sda"; a whole disk is returned as it is.
    if (ReadFirstLine(device + "/partition").empty()) return device;
    return device.substr(0, device.rfind('/'));
}

bool IsRemovableVolume(const std::string& root, const std::string& device) {
    if (device.empty()) return false;
    const std::string disk = DiskOf(device);
    // The "removable" entry belongs to the disk, not to its partitions, hence the step through
    // DiskOf.
    if (ReadFirstLine(disk + "/removable") == "1") return true;
    // A USB mass-storage device or a PC card bridge among the device's ancestors.
    const std::string relative = device.substr(root.size());
    // The root is cut off first, so that a root such as "/tmp/usbtest" does not make every device
    // below it look like a USB one.
    return relative.find("/usb") != std::string::npos || relative.find("/pcmcia") != std::string::npos;
}

bool IsNetworkVolume(const Mount& mount) { return orvel::isNetworkFileSystem(mount.type); }

bool IsWriteProtected(const Mount& mount, const std::string& device) {
    // Any one of three is enough: a read-only mount, a read-only partition or a read-only disk.
    return mount.readOnly || ReadFirstLine(device + "/ro") == "1" ||
           ReadFirstLine(DiskOf(device) + "/ro") == "1";
}

}  // namespace

std::optional<unsigned int> TryClassifyDevice(const std::string& root, unsigned int major,
                                              unsigned int minor) {
    const std::optional<Mount> found = FindMount(root, major, minor);
    if (!found) return std::nullopt;
    const Mount& mount = *found;
    // SysfsDevice returns a path with its links resolved, so the root must be resolved too before
    // the two are compared.
    std::string resolvedRoot = root;
    if (!root.empty()) {
        if (char* r = realpath(root.c_str(), nullptr)) {
            resolvedRoot = r;
            std::free(r);
        }
    }
    const std::string device = SysfsDevice(root, major, minor);
    // A link that leads out of the root counts as no device, which leaves the optical check with
    // the file system type and makes the removable check false. With an empty root every path
    // passes.
    const std::string deviceInRoot = device.rfind(resolvedRoot, 0) == 0 ? device : std::string();
    if (IsOpticalVolume(mount, deviceInRoot)) return kOvvDriveOptical;
    if (IsNetworkVolume(mount)) return kOvvDriveNetwork;
    if (IsRemovableVolume(resolvedRoot, deviceInRoot)) {
        return IsWriteProtected(mount, deviceInRoot) ? kOvvDriveRemovableLocked : kOvvDriveRemovable;
    }
    return kOvvDriveFixed;
}

unsigned int ClassifyDevice(const std::string& root, unsigned int major, unsigned int minor) {
    return TryClassifyDevice(root, major, minor).value_or(kOvvDriveFixed);
}

unsigned int DriveTypes::OfVolume(std::int16_t volume, unsigned int major, unsigned int minor) {
    unsigned int known = kOvvDriveFixed;
    // Known releases the mutex before the device is classified, so no lock is held while files are
    // read. Two threads may classify the same volume at once; emplace below then gives both the
    // class stored first.
    if (Known(volume, &known)) return known;
    // A device the mount table does not show (yet) is fixed for now, and asked again next time.
    const std::optional<unsigned int> type = TryClassifyDevice(m_root, major, minor);
    if (!type) return kOvvDriveFixed;
    orvel::MutexLock lock(m_mutex);
    return m_types.emplace(volume, *type).first->second;  // the first class found stays
}

bool DriveTypes::Known(std::int16_t volume, unsigned int* type) const {
    orvel::MutexLock lock(m_mutex);
    const auto known = m_types.find(volume);
    if (known == m_types.end()) return false;
    *type = known->second;
    return true;
}

unsigned int DriveTypes::OfPath(const std::string& path) {
    struct stat status {};
    if (path.empty() || stat(path.c_str(), &status) != 0) return kOvvDriveFixed;
    // The volume number is the cache key; the major and minor numbers are used only when that
    // volume has no class yet.
    return OfVolume(orvel::volumeNumberOf(status.st_dev), major(status.st_dev), minor(status.st_dev));
}

DriveTypes& SystemDriveTypes() {
    // The empty root makes the paths start at the real "/proc" and "/sys".
    static DriveTypes types("");
    return types;
}

}  // namespace ovv
