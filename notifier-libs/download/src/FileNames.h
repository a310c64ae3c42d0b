// Names the module gives files: server-chosen names made safe, temporary and numbered names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kondra {

// The longest file name the module makes, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// A partial download lies in the save folder under this prefix and the file's name.
inline constexpr std::string_view kTemporaryPrefix = "_tmp";

// A server-chosen name reduced to one file name: its last component only, without NUL or
// control characters, a backslash as '_'; "", "." and ".." become "download"; cut at a UTF-8
// character boundary, keeping a short extension, so that the temporary prefix and the name fit
// a file name of 255 bytes.
std::string SafeFileName(std::string_view name);

// Something lies at the path, a link too (a dangling one included): a new file cannot take it.
bool NameTaken(const std::string& path);

// "_tmp" followed by the name.
std::string TemporaryName(std::string_view safeName);

// "<base>-<n>.<extension>", or "<base>-<n>" without an extension.
std::string NumberedName(std::string_view base, std::string_view extension, int n);

}  // namespace kondra
