// The set-up application's choices for received pictures, read from
// Lumetra.pref in the maker's folder of the user's Preferences folder:
// ShowWithApp (0 viewer, 1 raw editor, anything else neither) and
// DestinationFolderPath. Runs as the console user, who owns these folders.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ovt {

constexpr int32_t kShowInNeither = 2;

struct DestinationChoice {
    std::filesystem::path destination;  // empty when no folder could be found or made
    int32_t showWithApp = kShowInNeither;
};

// The preference file of a user whose Preferences folder is given.
std::filesystem::path PreferenceFile(const std::filesystem::path& preferencesFolder);

// Reads the preference file (when it exists) and makes the destination
// folders: the chosen folder, else "Lumetra" in the Pictures folder; inside it
// the camera's folder and "DCIM" when deviceFolder is not empty. A folder that
// cannot be made leaves the destination one level higher. `showWithApp` is the
// choice to keep when the file does not exist.
DestinationChoice ReadPreferences(const std::filesystem::path& preferencesFolder,
                                  const std::filesystem::path& picturesFolder,
                                  const std::string& deviceFolder, int32_t showWithApp);

}  // namespace ovt
