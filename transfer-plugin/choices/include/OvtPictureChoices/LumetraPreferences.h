// Lumetra.pref, the user's choices for received pictures: the set-up application writes it and
// the transfer plug-in reads it. Both take its place and its rules from here, so they agree.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include <orvel/value.h>

namespace ovt {

inline constexpr std::string_view kDestinationFolderPathKey = "DestinationFolderPath";
inline constexpr std::string_view kShowWithAppKey = "ShowWithApp";

// The values of ShowWithApp.
inline constexpr int32_t kShowInViewer = 0;
inline constexpr int32_t kShowInRawEditor = 1;
inline constexpr int32_t kShowInNeither = 2;  // the desktop's default application

// The file in a user's Preferences folder, and the older file it replaced.
std::filesystem::path PreferenceFile(const std::filesystem::path& preferencesFolder);
std::filesystem::path OlderPreferenceFile(const std::filesystem::path& preferencesFolder);

// The user's Preferences and Pictures folders as the plug-in, running as root, finds them: from
// the password database and the user's own user-dirs.dirs, never from XDG variables, which the
// plug-in cannot see. None for an unknown user.
struct PreferencePlaces {
    std::filesystem::path preferences;
    std::filesystem::path pictures;
};
std::optional<PreferencePlaces> PreferencePlacesOf(uid_t uid);

// ShowWithApp of a preference dictionary: 0, 1 or 2 as stored; any other number, or a value that
// is no number, counts as 2. None when the key is missing (a value that is no dictionary has none).
std::optional<int32_t> ShowWithAppOf(const orvel::Value::Dictionary& preferences);
std::optional<int32_t> ShowWithAppOf(const orvel::Value& preferences);

// DestinationFolderPath of a preference dictionary as the plug-in uses it: absolute and
// normalised. A relative, empty or missing path gives none.
std::optional<std::filesystem::path> DestinationFolderOf(const orvel::Value::Dictionary& preferences);
std::optional<std::filesystem::path> DestinationFolderOf(const orvel::Value& preferences);

// A folder path as it is stored: absolute and normalised ("." and ".." resolved, no trailing
// separator); none for a relative or empty one.
std::optional<std::filesystem::path> StoredFolderPath(std::string_view text);

}  // namespace ovt
