/*
 * Lists the disk images attached to loop devices by joining the mount table with each device's
 * backing file. ReadDiskImageInfo does the reading and returns one nested value;
 * MountedVolumeTable and DeviceMountedAt only search that value, so a caller can put several
 * questions to the same snapshot. Devices are listed in number order, which decides which one is
 * found first.
 */
#include "DiskImageInfo.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <system_error>
#include <vector>

#include <orvel/mount_table.h>
#include <orvel/small_file.h>

namespace borrin {

namespace {

namespace fs = std::filesystem;
using Dictionary = orvel::Value::Dictionary;

constexpr std::uintmax_t kMaxBackingFile = 4096;  // the kernel writes at most a page
// The loop devices in number order (loop2 before loop10); nothing when the folder cannot be listed.
std::optional<std::vector<std::string>> LoopDeviceNames(const fs::path& blockFolder) {
    std::error_code error;
    fs::directory_iterator entries(blockFolder, error);
    std::vector<std::string> names;
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        std::string name = entries->path().filename().string();
        if (IsLoopName(name)) names.push_back(std::move(name));
    }
    // A listing that broke off is dropped whole, since a partial one would make attached images
    // look absent.
    if (error) return std::nullopt;
    // With the prefix shared, a shorter name means fewer digits and a smaller number. Plain string
    // order would put loop10 before loop9, because '1' sorts before '9'.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
}

// Null stands for a missing key as well as for a value that is not a string, so callers need a
// single test.
const std::string* StringAt(const orvel::Value& dictionary, std::string_view key) {
    const orvel::Value* value = dictionary.find(key);
    return value ? value->asString() : nullptr;
}

const orvel::Value::Array* ArrayAt(const orvel::Value& dictionary, std::string_view key) {
    const orvel::Value* value = dictionary.find(key);
    return value ? value->asArray() : nullptr;
}

}  // namespace

bool IsLoopName(std::string_view name) {
    constexpr std::size_t kMaxDeviceDigits = 9;
    if (!name.starts_with("loop")) return false;
    // For "loop0p1", a partition, the rest is "0p1" and the 'p' rules it out; a bare "loop" fails
    // for having no digits.
    const std::string_view number = name.substr(4);
    return !number.empty() && number.size() <= kMaxDeviceDigits &&
           std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::optional<orvel::Value> ReadDiskImageInfo(const fs::path& systemRoot) {
    const std::vector<orvel::Mount> mounts = orvel::readMountTable(systemRoot);
    // Every system mounts its root: an empty table could not be read or held no line of the form.
    if (mounts.empty()) return std::nullopt;
    const fs::path blockFolder = systemRoot / "sys/block";
    const auto names = LoopDeviceNames(blockFolder);
    if (!names) return std::nullopt;
    orvel::Value::Array images;
    for (const auto& name : *names) {
        // A free device has no backing file.
        auto backing = orvel::readSmallFile(blockFolder / name / "loop/backing_file", kMaxBackingFile);
        if (!backing) continue;
        // Drops the line end that sysfs puts after the path, which would otherwise spoil exact
        // comparison with a resolved path.
        if (backing->ends_with('\n')) backing->pop_back();
        if (backing->empty()) continue;
        const std::string device = "/dev/" + name;
        orvel::Value::Array entities;
        for (const auto& mount : mounts) {
            // The whole name must match, so a mount of /dev/loop10 is not counted for /dev/loop1.
            // A device mounted in several places gets one entity for each.
            if (mount.source == device)
                entities.push_back(Dictionary{{"dev-entry", device}, {"mount-point", mount.point}});
        }
        // An attached but unmounted device stays in the list, with a dev-entry and no mount-point.
        // MountedVolumeTable leaves it out for that reason.
        if (entities.empty()) entities.push_back(Dictionary{{"dev-entry", device}});
        images.push_back(
            Dictionary{{"image-path", std::move(*backing)}, {"system-entities", std::move(entities)}});
    }
    return orvel::Value(Dictionary{{"images", std::move(images)}});
}

Dictionary MountedVolumeTable(const orvel::Value& info) {
    Dictionary table;
    const orvel::Value::Array* images = ArrayAt(info, "images");
    if (!images) return table;
    for (const auto& image : *images) {
        const std::string* path = StringAt(image, "image-path");
        const orvel::Value::Array* entities = ArrayAt(image, "system-entities");
        if (!path || !entities) continue;
        // The predicate returns a pointer, so the search stops at the first entity that has a
        // mount-point string.
        const auto mounted = std::find_if(entities->begin(), entities->end(), [](const orvel::Value& entity) {
            return StringAt(entity, "mount-point");
        });
        if (mounted != entities->end()) table.emplace(*StringAt(*mounted, "mount-point"), *path);
    }
    return table;
}

std::optional<std::string> DeviceMountedAt(const orvel::Value& info, const std::string& mountPoint) {
    const orvel::Value::Array* images = ArrayAt(info, "images");
    if (!images) return std::nullopt;
    for (const auto& image : *images) {
        const orvel::Value::Array* entities = ArrayAt(image, "system-entities");
        if (!entities) continue;
        // Looks at each entity, not just the first mounted one, so a device is also found by its
        // second mount point. If two devices share a point, the one earlier in the list wins.
        for (const auto& entity : *entities) {
            const std::string* point = StringAt(entity, "mount-point");
            const std::string* device = StringAt(entity, "dev-entry");
            if (point && device && *point == mountPoint) return *device;
        }
    }
    return std::nullopt;
}

}  // namespace borrin
