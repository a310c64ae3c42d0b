// The installer's value files: UtilityPreference.plist beside the programs and the installer
// preferences file it points to.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "orvel/value.h"

namespace insttools {

// The maker's reverse-domain prefix of bundle identifiers and value-file names.
inline constexpr std::string_view kMakerPrefix = "com.orvel";
inline constexpr std::string_view kUtilityPreferenceName = "UtilityPreference.plist";

// The installer preferences file when UtilityPreference.plist names none.
std::filesystem::path defaultInstallerPreferencesPath();

// The dictionary of a property-list file; empty when the file is missing, unreadable, malformed
// or holds no dictionary.
orvel::Value::Dictionary readDictionaryFile(const std::filesystem::path& path);

// The path standardized, with a leading "~" or "~name" taken as that home folder ("~" is the home
// of the user the program runs as).
std::filesystem::path standardizedWithHome(const std::string& path);

// TemporaryPlistPath of UtilityPreference.plist's dictionary, standardized; the default path when
// the key is missing (no string) and, for EmptyPath::UsesDefault, when it standardizes to nothing.
enum class EmptyPath { UsesDefault, StaysEmpty };
std::filesystem::path installerPreferencesPath(const orvel::Value::Dictionary& common, EmptyPath empty);

// The installer preferences file as a dictionary. Its folder is reached one component at a time
// through no link another user could have placed (openFolderHeld), the file is opened there without
// following a link and counts only as a regular file of root or of `loginUid`: the default place is
// the shared /tmp, where anyone could plant one. Nothing, with the reason in *error, when the file does not
// count or holds no dictionary.
std::optional<orvel::Value::Dictionary> readInstallerPreferences(const std::filesystem::path& path,
                                                                 std::optional<uid_t> loginUid,
                                                                 std::string* error = nullptr);

// Sets one key of the installer preferences file, which must count as readInstallerPreferences
// says (so it is never made here). The whole file is written through a temporary file and a rename
// in the folder it was read from, keeping its format, owner and group, and its mode without any
// write right of group or others. False, with the reason in *error, when the file does not count or
// the write fails; the old file then stays as it was.
bool setInstallerPreferencesValue(const std::filesystem::path& path, std::optional<uid_t> loginUid,
                                  const std::string& key, const orvel::Value& value,
                                  std::string* error = nullptr);

// The bytes of a small regular file opened without following a link, when `accepted` takes its
// status (its owner, say), which goes to *status when asked for; nothing, with the reason in
// *error, otherwise.
std::optional<std::string> readOwnedFile(const std::filesystem::path& path,
                                         const std::function<bool(const struct stat&)>& accepted,
                                         std::string* error = nullptr, struct stat* status = nullptr);
// The same for the file `name` in the held folder `folder`.
std::optional<std::string> readOwnedFileAt(int folder, const std::string& name,
                                           const std::function<bool(const struct stat&)>& accepted,
                                           std::string* error = nullptr, struct stat* status = nullptr);

}  // namespace insttools
