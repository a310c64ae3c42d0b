// The set-up application's choices for received pictures, read from
// Lumetra.pref in the maker's folder of the user's Preferences folder:
// ShowWithApp (0 viewer, 1 raw editor, anything else neither) and
// DestinationFolderPath. Runs as the console user, who owns these folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "OvtPictureChoices/LumetraPreferences.h"

namespace ovt {

struct DestinationChoice {
    std::filesystem::path destination;  // empty when no folder could be found or made
    int32_t showWithApp = kShowInNeither;
};

// Reads the preference file (when it exists) and makes the destination
// folders: the chosen folder, else "Lumetra" in the Pictures folder; inside it
// the camera's folder and "DCIM" when deviceFolder is not empty. A folder that
// cannot be made leaves the destination one level higher. `showWithApp` is the
// choice to keep when the file does not exist.
DestinationChoice ReadPreferences(const std::filesystem::path& preferencesFolder,
                                  const std::filesystem::path& picturesFolder,
                                  const std::string& deviceFolder, int32_t showWithApp);

}  // namespace ovt
