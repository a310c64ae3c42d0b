// The steps that mount and unmount an image through the tools of a disk-image system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Borrin/DiskImages.h"

namespace borrin {

using DiskImageTools = DiskImageSystem;

// Tool output as UTF-8 for the log: each invalid sequence replaced, at most `maxBytes` bytes.
std::string LoggableToolText(std::string_view bytes, std::size_t maxBytes);

// Runs the tool with both output streams captured; its standard output when it ended with status 0.
std::optional<std::string> RunDiskImageTool(const std::string& tool,
                                            const std::vector<std::string>& arguments);

// Attaches the image (an absolute path) read-only to a free loop device and mounts that; the
// tools' output, or nothing when it was not mounted (no loop device is left behind then).
std::optional<std::string> AttachAndMount(const DiskImageTools& tools, const std::string& image);
// Unmounts the loop device mounted at the point and lets the device go.
void UnmountAndDetach(const DiskImageTools& tools, const std::string& mountPoint, const std::string& device);

}  // namespace borrin
