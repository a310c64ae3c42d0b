// A product module as the uninstaller lists it: its description ("DATA.plist") and its place, with
// the tick that says whether it is to be removed.
#pragma once

#include <optional>
#include <string>

#include <orvel/value.h>

namespace sweeptor {

inline constexpr const char* kDataFileName = "DATA.plist";
inline constexpr const char* kLogFileName = "LOG.txt";
inline constexpr const char* kPreUninstall = "pre-uninstall";
inline constexpr const char* kPostUninstall = "post-uninstall";
inline constexpr const char* kPostRunUninstallConfirm = "post-runUninstallConfirm";
// A description larger than this is no module's.
inline constexpr std::size_t kMaxDataBytes = 1024 * 1024;

struct ModuleRow {
    orvel::Value::Dictionary data;  // DATA.plist as read
    std::string filePath;           // the module folder
    bool enabled = false;

    std::string productName() const;
    // The entries as listed (any kind), or none when the module lists no paths.
    const orvel::Value::Array* uninstallPaths() const;
    const orvel::Value::Array* terminateProcesses() const;
    std::string toolPath(const char* tool) const { return filePath + "/" + tool; }
};

// The row of the module folder at `folder`; none, with the reason, when its DATA.plist is missing,
// too large or no dictionary.
std::optional<ModuleRow> ReadModuleRow(const std::string& folder, bool enabled, std::string* error = nullptr);

}  // namespace sweeptor
