// The destination-folder page's model: Lumetra.pref read for the page (taking the older file over
// once), the programs offered for received pictures, the folder test, and the write on Next.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/damaged_file.h"
#include "orvel/value.h"

namespace lumetra {

struct DestinationPlaces {
    std::filesystem::path preferenceFile;       // Lumetra.pref
    std::filesystem::path olderPreferenceFile;  // LM8StoragePlugin.pref, taken over once
    std::filesystem::path picturesFolder;       // the default folder "Lumetra" goes in here
};
// The user's places where the transfer plug-in looks for them; none for an unknown user.
std::optional<DestinationPlaces> destinationPlacesOf(uid_t uid);

// The file's content for the page. Lumetra.pref, else (only when nothing is at its place) the older
// file, which is then written there with "ShowWithGlimmer" turned into "ShowWithApp"; a file that
// cannot be read counts as missing and is left alone. Without either, the five keys' defaults.
// A missing or empty folder becomes "Lumetra" in the Pictures folder, made when nothing is there;
// a missing "ShowWithApp" follows "ShowWithGlimmer", which goes. Only the takeover is written.
orvel::Value::Dictionary loadDestinationPreferences(const DestinationPlaces& places);

// Writes the options with "ShowWithApp" set to `appType` and the folder normalised, through a
// temporary file, so a failure leaves the old file as it was. A file there that cannot be read is
// first kept aside (nothing is written when it cannot be moved); `damaged`, when given, then tells
// which file it was and where it went.
bool saveDestinationPreferences(const std::filesystem::path& file, orvel::Value::Dictionary options,
                                int appType, std::optional<orvel::DamagedFile>* damaged = nullptr);

// What a typed destination folder is: usable, or why not.
enum class FolderVerdict { Usable, NotAbsolute, Missing, NotAFolder, NotWritable };
// Usable: an absolute path of an existing folder this process may write into and enter.
FolderVerdict destinationFolderVerdict(std::string_view path);
// What the page makes of a typed folder: Next to the result page for a usable one, else Next off
// with the message key that says why (none for an empty field, which needs no telling).
struct FolderCheck {
    std::optional<int> next{};
    std::optional<std::string> reasonKey{};
};
FolderCheck destinationFolderCheck(std::string_view path);

// The programs offered, as ShowWithApp values in list order (viewer, raw editor, default
// application; those not installed left out), and the one selected for a stored value.
struct ApplicationChoices {
    std::vector<int> types;
    int selected = 2;
};
ApplicationChoices applicationChoices(int storedShowWithApp, bool viewerInstalled, bool rawEditorInstalled);
// The name key of an offered program (a ShowWithApp value of applicationChoices).
const char* applicationNameKey(int showWithApp);

}  // namespace lumetra
