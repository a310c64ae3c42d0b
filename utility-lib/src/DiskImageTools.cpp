#include "DiskImageTools.h"

#include "DiskImageInfo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include <orvel/paths.h>
#include <orvel/text.h>

#include "Borrin/CommandTool.h"
#include "Borrin/DiskImages.h"
#include "Borrin/Edition1Logger.h"

namespace borrin {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxLoggedError = 4096;

// "/dev/loopN" and nothing else.
bool IsLoopDevice(std::string_view text) {
    constexpr std::string_view folder = "/dev/";
    return text.starts_with(folder) && IsLoopName(text.substr(folder.size()));
}

std::optional<std::string> LoopDeviceOf(std::string_view device) {
    return IsLoopDevice(device) ? std::optional<std::string>(device) : std::nullopt;
}

std::string_view WithoutLineEnd(std::string_view line) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    return line;
}

// losetup --show prints the device alone on its line.
std::optional<std::string> LoopDeviceOfLosetup(std::string_view output) {
    return LoopDeviceOf(WithoutLineEnd(output));
}

// udisksctl prints "Mapped file <image> as /dev/loopN."
std::optional<std::string> LoopDeviceOfUdisks(std::string_view output) {
    output = WithoutLineEnd(output);
    if (!output.starts_with("Mapped file ") || !output.ends_with('.')) return std::nullopt;
    output.remove_suffix(1);
    const std::size_t as = output.rfind(" as ");
    return as == std::string_view::npos ? std::nullopt : LoopDeviceOf(output.substr(as + 4));
}

// A fresh folder of its own below `base`, which must be a folder of this user's that no one else
// may write to: anyone who could would swap the fresh folder for a link before it is mounted on
// (which is why root's mounts stay out of the shared temporary folder).
std::optional<fs::path> MakeMountFolder(const fs::path& base) {
    std::error_code error;
    fs::create_directories(base.parent_path(), error);
    if (error || (mkdir(base.c_str(), 0755) != 0 && errno != EEXIST)) return std::nullopt;
    struct stat status {};
    if (lstat(base.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid() ||
        (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return std::nullopt;
    }
    std::string pattern = (base / "image-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return std::nullopt;
    return fs::path(pattern);
}

std::optional<std::string> AttachAndMountAsRoot(const DiskImageTools& tools, const std::string& image) {
    const auto folder = MakeMountFolder(tools.mountFolder);
    if (!folder) return std::nullopt;
    const auto attached = RunDiskImageTool(tools.loopSetup, {"--find", "--show", "--read-only", image});
    const auto device = attached ? LoopDeviceOfLosetup(*attached) : std::nullopt;
    std::optional<std::string> mounted;
    if (device) {
        // Nothing in an image acts as root: its owner may be anyone.
        mounted = RunDiskImageTool(tools.mounter, {"-o", "ro,nosuid,nodev", *device, folder->string()});
        // Detaching a mounted device only marks it to go with its mount, so no device outlives
        // the mount, whoever unmounts it.
        RunDiskImageTool(tools.loopSetup, {"-d", *device});
    }
    if (!mounted) {
        rmdir(folder->c_str());
        return std::nullopt;
    }
    return *attached + *mounted;
}

std::optional<std::string> AttachAndMountThroughUdisks(const DiskImageTools& tools,
                                                       const std::string& image) {
    // A library call never waits on a password prompt: without the right, it fails.
    const auto attached = RunDiskImageTool(
        tools.userTool, {"loop-setup", "--read-only", "--file", image, "--no-user-interaction"});
    const auto device = attached ? LoopDeviceOfUdisks(*attached) : std::nullopt;
    if (!device) return std::nullopt;
    const auto mounted =
        RunDiskImageTool(tools.userTool, {"mount", "--block-device", *device, "--no-user-interaction"});
    if (!mounted) {
        RunDiskImageTool(tools.userTool, {"loop-delete", "--block-device", *device, "--no-user-interaction"});
        return std::nullopt;
    }
    return *attached + *mounted;
}

}  // namespace

DiskImageSystem DiskImageSystem::current() {
    return DiskImageSystem{kDiskImageEditorPath,
                           kDiskImageLoopSetupPath,
                           kDiskImageMounterPath,
                           kDiskImageUnmounterPath,
                           kDiskImageUserToolPath,
                           geteuid() == 0,
                           orvel::paths::runFolder() / "DiskImages",
                           "/"};
}

std::string LoggableToolText(std::string_view bytes, std::size_t maxBytes) {
    return orvel::text::utf16ToUtf8Lossy(orvel::text::utf8ToUtf16Lossy(bytes), maxBytes);
}

std::optional<std::string> RunDiskImageTool(const std::string& tool,
                                            const std::vector<std::string>& arguments) {
    CommandTool command(tool);
    command.setArguments(&arguments);
    command.setReadStandardOutput(true);
    // Captured, so that a tool's complaints reach the log instead of the host's terminal.
    command.setReadStandardError(true);
    // A tool that cannot start has been logged by the runner.
    if (!command.run(false)) return std::nullopt;
    if (command.terminationStatus() != 0) {
        const std::vector<std::uint8_t>& error = *command.standardErrorData();
        const std::string text = LoggableToolText(
            std::string_view(reinterpret_cast<const char*>(error.data()), error.size()), kMaxLoggedError);
        edition1::LogCore(__PRETTY_FUNCTION__, __LINE__, "%s ended with status %d: %s", tool.c_str(),
                          command.terminationStatus(), text.c_str());
        return std::nullopt;
    }
    const std::vector<std::uint8_t>& output = *command.standardOutputData();
    return std::string(output.begin(), output.end());
}

std::optional<std::string> AttachAndMount(const DiskImageTools& tools, const std::string& image) {
    return tools.asRoot ? AttachAndMountAsRoot(tools, image) : AttachAndMountThroughUdisks(tools, image);
}

void UnmountAndDetach(const DiskImageTools& tools, const std::string& mountPoint, const std::string& device) {
    if (tools.asRoot) {
        // The device was marked to go with its mount when it was mounted.
        if (RunDiskImageTool(tools.unmounter, {mountPoint}) &&
            fs::path(mountPoint).parent_path() == tools.mountFolder.lexically_normal()) {
            rmdir(mountPoint.c_str());
        }
        return;
    }
    if (RunDiskImageTool(tools.userTool, {"unmount", "--block-device", device, "--no-user-interaction"})) {
        RunDiskImageTool(tools.userTool, {"loop-delete", "--block-device", device, "--no-user-interaction"});
    }
}

}  // namespace borrin
