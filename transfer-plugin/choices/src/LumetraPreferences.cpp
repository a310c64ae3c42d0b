/*
 * Locates the preference files and reads the two choices out of a parsed dictionary. The overloads
 * taking a Value only unwrap the dictionary and pass it on, and a stored folder goes through
 * StoredFolderPath, so both meet one rule. A missing ShowWithApp gives none while an unusable one
 * gives kShowInNeither, so a caller can tell the two apart.
 */
#include "OvtPictureChoices/LumetraPreferences.h"

#include <orvel/paths.h>

namespace ovt {

namespace fs = std::filesystem;

fs::path PreferenceFile(const fs::path& preferencesFolder) {
    return preferencesFolder / orvel::paths::makerFolderName / "Lumetra.pref";
}

fs::path OlderPreferenceFile(const fs::path& preferencesFolder) {
    return preferencesFolder / orvel::paths::makerFolderName / "LM8StoragePlugin.pref";
}

std::optional<PreferencePlaces> PreferencePlacesOf(uid_t uid) {
    const auto folders = orvel::paths::accountFolders(uid);
    if (!folders) return std::nullopt;
    return PreferencePlaces{folders->preferences, folders->pictures};
}

std::optional<int32_t> ShowWithAppOf(const orvel::Value::Dictionary& preferences) {
    const auto show = preferences.find(kShowWithAppKey);
    if (show == preferences.end()) return std::nullopt;
    // The type is tested before the conversion, so the text "0" or a boolean gives 2, whatever
    // toInt64 would make of it.
    if (!show->second.asInteger() && !show->second.asReal()) return kShowInNeither;
    const auto number = show->second.toInt64();
    // The range is checked in 64 bits, before the cast: 1 << 40 gives 2 here, where a cast first
    // would leave 0, the viewer.
    if (!number || *number < kShowInViewer || *number > kShowInNeither) return kShowInNeither;
    return static_cast<int32_t>(*number);
}

std::optional<int32_t> ShowWithAppOf(const orvel::Value& preferences) {
    const auto* entries = preferences.asDictionary();
    return entries ? ShowWithAppOf(*entries) : std::nullopt;
}

std::optional<fs::path> StoredFolderPath(std::string_view text) {
    const fs::path path(text);
    if (text.empty() || !path.is_absolute()) return std::nullopt;
    return orvel::paths::standardizedPath(path);
}

std::optional<fs::path> DestinationFolderOf(const orvel::Value::Dictionary& preferences) {
    const auto folder = preferences.find(kDestinationFolderPathKey);
    if (folder == preferences.end() || folder->second.asString() == nullptr) return std::nullopt;
    return StoredFolderPath(*folder->second.asString());
}

std::optional<fs::path> DestinationFolderOf(const orvel::Value& preferences) {
    const auto* entries = preferences.asDictionary();
    return entries ? DestinationFolderOf(*entries) : std::nullopt;
}

}  // namespace ovt
