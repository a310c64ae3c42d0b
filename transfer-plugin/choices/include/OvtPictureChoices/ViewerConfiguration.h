// The programs that show received pictures, named by the suite's OvtTarrow3.conf: the viewer
// Glimvane (ShowWithApp 0), the raw editor Tesselan (1) and the desktop's opener. The plug-in
// starts them; the set-up application offers the viewer and the raw editor only when installed.
#pragma once

#include <cstdint>
#include <filesystem>

namespace ovt {

struct ViewerCommands {
    std::filesystem::path viewer;     // key "viewer"
    std::filesystem::path rawEditor;  // key "raw-editor"
    std::filesystem::path opener;     // key "opener"; ReadViewerCommands gives the system's own
};

// OvtTarrow3.conf in the configuration folder of the installed suite.
std::filesystem::path ViewerConfigurationFile();

// A configuration larger than this is not read, as if there were none.
inline constexpr std::uintmax_t kMaxViewerConfigurationSize = 64 * 1024;

// Reads "key = /absolute/program" lines; '#' starts a comment. Keys not given,
// and values that are not absolute paths, keep their defaults.
ViewerCommands ReadViewerCommands(const std::filesystem::path& file);

// A configured program counts as installed when it is an executable file.
bool IsInstalledProgram(const std::filesystem::path& program);

}  // namespace ovt
