// The earlier edition's disk images: read-only squashfs images made from a folder, mounted
// through loop devices, found where they are mounted, and unmounted.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <orvel/value.h>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

// The tools, run from these paths only (never looked up along PATH, never through a shell).
inline constexpr const char* kDiskImageEditorPath = "/usr/bin/mksquashfs";   // creation
inline constexpr const char* kDiskImageLoopSetupPath = "/usr/sbin/losetup";  // root: the loop device
inline constexpr const char* kDiskImageMounterPath = "/usr/bin/mount";       // root: mounting
inline constexpr const char* kDiskImageUnmounterPath = "/usr/bin/umount";    // root: unmounting
inline constexpr const char* kDiskImageUserToolPath = "/usr/bin/udisksctl";  // anyone else

// Where images are handled: the tools, root's road (losetup and mount) or anyone else's (udisks),
// the folder root mounts in and the folder holding the system's tables (proc/self/mountinfo and
// sys/block). Another system is for a program that handles images elsewhere, and for tests.
struct DiskImageSystem {
    std::string editor, loopSetup, mounter, unmounter, userTool;
    bool asRoot = false;
    std::filesystem::path mountFolder;
    std::filesystem::path systemRoot;
    // The tools at the paths above, the caller's rights, the run folder's "DiskImages" and "/".
    static DiskImageSystem current();
};

// One image file. Every member blocks until its tools have ended; one thread at a time.
class DiskImage {
public:
    explicit DiskImage(std::string filepath, DiskImageSystem system = DiskImageSystem::current());
    // Null for a null path.
    static std::unique_ptr<DiskImage> diskImageWithFilepath(const std::string* filepath);
    // The image mounted at that point; null when none is (or for a null point).
    static std::unique_ptr<DiskImage> diskImageWithMountingVolume(
        const std::string* mountPoint, const DiskImageSystem& system = DiskImageSystem::current());

    // {"images": [{"image-path": file, "system-entities": [{"dev-entry": "/dev/loopN",
    // "mount-point": folder}, ...]}, ...]}, one image for each loop device with a backing file and
    // one entity for each of its mounts (one without "mount-point" when it has none). Nothing when
    // the mount table or the loop devices cannot be read.
    static std::optional<orvel::Value> frameworkInfomation(
        const DiskImageSystem& system = DiskImageSystem::current());
    // Mount point to image path, from the list above; empty when there is none.
    static orvel::Value::Dictionary mountingVolumes(
        const DiskImageSystem& system = DiskImageSystem::current());
    // Both compare absolute paths with links resolved.
    static std::optional<std::string> filepathOfMountingVolume(
        const std::string& mountPoint, const DiskImageSystem& system = DiskImageSystem::current());
    static std::optional<std::string> mountingVolumeOfFilepath(
        const std::string& filepath, const DiskImageSystem& system = DiskImageSystem::current());

    const std::string& filepath() const { return filepath_; }
    // Null keeps the path.
    void setFilepath(const std::string* filepath);
    // When set, the tools' output of a successful mount or creation goes to the system log.
    bool logToConsole() const { return logToConsole_; }
    void setLogToConsole(bool log) { logToConsole_ = log; }

    std::optional<std::string> mountPoint() const;
    // The mount point, the existing one when the image is mounted already; nothing when mounting
    // fails. Root mounts below the run folder, anyone else where udisks puts it.
    std::optional<std::string> mount();
    // Makes the image from the folder, replacing the file there; true when the tool ended with
    // status 0 and left an image file.
    bool createFromDirectory(const std::string& folder);
    // True when the image is mounted nowhere afterwards.
    bool unmount();
    // "DiskImage 0x%08X {filepath=..., mountPoint=...}".
    std::string description() const;

private:
    std::string filepath_;
    DiskImageSystem system_;
    bool logToConsole_ = false;
};

}  // namespace borrin

#pragma GCC visibility pop
