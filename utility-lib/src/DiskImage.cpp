/*
 * Finds, mounts, unmounts and creates disk images identified by file path. A DiskImage holds no
 * mount state: a lookup reads the system's mount table and loop devices afresh and reduces them to
 * a table from mount point to image path. Changes are made by running external tools, after which
 * mount and unmount take their answer from a new lookup, not from what the tools printed. Lookups
 * compare strings exactly, so callers' paths go through ResolvedPath first.
 */
#include "Borrin/DiskImages.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "Borrin/Edition1Logger.h"
#include "DiskImageInfo.h"
#include "DiskImageTools.h"
#include "Edition1Logger.h"

namespace borrin {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxLoggedOutput = 64 * 1024;

// Absolute, with dot parts and links resolved as far as the path exists: the form the kernel
// names backing files and mount points in, and one no tool takes for an option. Nothing for an
// empty path or one holding a zero byte, which no tool could be given whole.
std::optional<std::string> ResolvedPath(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
    std::error_code error;
    // Made absolute first because weakly_canonical leaves a path relative when not even its first
    // part exists, and such a path could never equal one the kernel reports.
    const fs::path absolute = fs::absolute(path, error);
    if (error) return std::nullopt;
    const fs::path resolved = fs::weakly_canonical(absolute, error);
    if (error) return std::nullopt;
    return resolved.string();
}

// The table is keyed by mount point, so finding an image means scanning its values. An image
// mounted in several places gives the first match the scan meets.
std::optional<std::string> MountPointIn(const orvel::Value::Dictionary& table, const std::string& filepath) {
    const auto image = ResolvedPath(filepath);
    if (!image) return std::nullopt;
    for (const auto& [point, path] : table) {
        if (const std::string* text = path.asString(); text && *text == *image) return point;
    }
    return std::nullopt;
}

void LogToolOutput(const char* member, const std::string& output) {
    const orvel::Value text(LoggableToolText(output, kMaxLoggedOutput));
    edition1::LogCore(member, __LINE__, "%s\n%@\n", member, &text);
}

}  // namespace

DiskImage::DiskImage(std::string filepath, DiskImageSystem system)
    : filepath_(std::move(filepath)), system_(std::move(system)) {}

std::unique_ptr<DiskImage> DiskImage::diskImageWithFilepath(const std::string* filepath) {
    return filepath ? std::make_unique<DiskImage>(*filepath) : nullptr;
}

std::unique_ptr<DiskImage> DiskImage::diskImageWithMountingVolume(const std::string* mountPoint,
                                                                  const DiskImageSystem& system) {
    // A null mount point, or one where no image is mounted, gives no object. The system is handed
    // on so that later lookups by the object ask the same one.
    const auto filepath = mountPoint ? filepathOfMountingVolume(*mountPoint, system) : std::nullopt;
    return filepath ? std::make_unique<DiskImage>(*filepath, system) : nullptr;
}

std::optional<orvel::Value> DiskImage::frameworkInfomation(const DiskImageSystem& system) {
    return ReadDiskImageInfo(system.systemRoot);
}

orvel::Value::Dictionary DiskImage::mountingVolumes(const DiskImageSystem& system) {
    // A system that cannot be read and one without mounted images both give an empty table; only
    // frameworkInfomation tells them apart.
    const auto info = frameworkInfomation(system);
    return info ? MountedVolumeTable(*info) : orvel::Value::Dictionary{};
}

std::optional<std::string> DiskImage::filepathOfMountingVolume(const std::string& mountPoint,
                                                               const DiskImageSystem& system) {
    // The match is on the mount point itself: with an image at /mnt/disc, asking for /mnt/disc/sub
    // finds nothing.
    const auto point = ResolvedPath(mountPoint);
    if (!point) return std::nullopt;
    const auto table = mountingVolumes(system);
    const auto found = table.find(*point);
    const std::string* path = found != table.end() ? found->second.asString() : nullptr;
    // The path is copied out because the pointer refers into the local table, which ends with this
    // call.
    return path ? std::optional<std::string>(*path) : std::nullopt;
}

std::optional<std::string> DiskImage::mountingVolumeOfFilepath(const std::string& filepath,
                                                               const DiskImageSystem& system) {
    return MountPointIn(mountingVolumes(system), filepath);
}

void DiskImage::setFilepath(const std::string* filepath) {
    // Null keeps the current path. Changing the path leaves a mounted volume alone, but mountPoint
    // and unmount then concern the new file.
    if (filepath) filepath_ = *filepath;
}

std::optional<std::string> DiskImage::mountPoint() const {
    return mountingVolumeOfFilepath(filepath_, system_);
}

std::optional<std::string> DiskImage::mount() {
    // Attaching a file again would take a second loop device, so an existing mount is returned as
    // it is.
    if (auto existing = mountPoint()) return existing;
    try {
        const auto image = ResolvedPath(filepath_);
        std::error_code error;
        if (image && fs::is_regular_file(*image, error)) {
            const auto output = AttachAndMount(system_, *image);
            if (output && logToConsole_) LogToolOutput("DiskImage::mount", *output);
        }
    } catch (const std::exception& exception) {
        edition1::LogUnexpectedException(__PRETTY_FUNCTION__, __LINE__, exception);
    }
    // The tools' output is used only for the log. This lookup supplies the path, and it gives
    // nothing if the image was unusable or a tool failed.
    return mountPoint();
}

bool DiskImage::createFromDirectory(const std::string& folder) {
    try {
        const auto source = ResolvedPath(folder);
        const auto image = ResolvedPath(filepath_);
        std::error_code error;
        if (!source || !image || !fs::is_directory(*source, error)) return false;
        // Both paths are absolute and so start with a slash, which keeps the tool from reading
        // either as an option.
        const auto output = RunDiskImageTool(system_.editor, {*source, *image, "-noappend"});
        // The status alone does not show that an image was made.
        if (!output || !fs::is_regular_file(*image, error)) return false;
        if (logToConsole_) LogToolOutput("DiskImage::createFromDirectory", *output);
        return true;
    } catch (const std::exception& exception) {
        edition1::LogUnexpectedException(__PRETTY_FUNCTION__, __LINE__, exception);
        return false;
    }
}

bool DiskImage::unmount() {
    try {
        // Mount point and device come from one reading, so that they describe the same mount; a
        // second reading could already differ.
        const auto info = frameworkInfomation(system_);
        const auto point = info ? MountPointIn(MountedVolumeTable(*info), filepath_) : std::nullopt;
        const auto device = point ? DeviceMountedAt(*info, *point) : std::nullopt;
        if (device) UnmountAndDetach(system_, *point, *device);
    } catch (const std::exception& exception) {
        edition1::LogUnexpectedException(__PRETTY_FUNCTION__, __LINE__, exception);
    }
    // True also when the image was not mounted to begin with. If the same file is still mounted
    // elsewhere, the answer is false although one mount may have gone.
    return !mountPoint();
}

std::string DiskImage::description() const {
    char identity[16];
    // Only the low 32 bits of the address are shown: 0x7f12345678ab appears as 0x345678AB. That
    // takes 11 bytes with the terminator, within the 16 reserved.
    std::snprintf(identity, sizeof identity, "0x%08" PRIX32,
                  static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this)));
    return std::string("DiskImage ") + identity + " {filepath=" + filepath_ +
           ", mountPoint=" + mountPoint().value_or("(null)") + "}";
}

}  // namespace borrin
