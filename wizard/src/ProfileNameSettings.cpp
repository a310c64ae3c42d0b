/*
 * Decides for the profile name page where its buttons lead and which explanation it shows, and
 * asks the adapter session whether a name is in use. On Next, storeProfileNameSettings writes the
 * chosen values into the profile.
 */
#include "ProfileNameSettings.h"

#include "Adapter/AdapterController.h"
#include "Adapter/ConnectionProfile.h"
#include "AdapterModes.h"
#include "PageIdentifiers.h"
#include "ProfileChoices.h"
#include "ProfileCodes.h"

namespace lumetra {

std::optional<int> profileNameNextPage(std::string_view name, int networkType) {
    return name.empty() ? std::nullopt : std::optional<int>(pageAfterNetworkType(networkType));
}

int profileNameBackPage(int editMode) {
    return editMode == AdapterController::kEditImported ? pages::kSelectHardware : pages::kSelectProfile;
}

const char* profileNameExplanationKey(int settingMode) {
    return settingMode == kLm8SettingMode ? "PAGE0800_EXPLANATION" : "PAGE0800_EXPLANATION_LM9";
}

bool profileNameTaken(const AdapterController& session, const std::string& name) {
    // Only an edit of a stored profile has an index of its own to exempt, so that it can keep its
    // name; every other edit mode passes -1.
    const int own =
        session.editMode() == AdapterController::kEditCurrent ? session.currentProfileIndex() : -1;
    return session.isProfileNameUsed(name, own);
}

void storeProfileNameSettings(const ProfileNameSettings& settings, int settingMode,
                              ConnectionProfile& profile) {
    // The reset comes before the setters, so the values chosen on the page are written last.
    if (settings.networkType == kEthernetOnlyInterface) profile.resetWireless();
    profile.setInterfaceType(settings.networkType);
    profile.setProfileType(settings.profileType);
    profile.setProfileName(settings.name);
    // On an LM8 the chosen currentMode is ignored and the profile keeps the one it has.
    if (settingMode != kLm8SettingMode) profile.setCurrentMode(settings.currentMode);
}

}  // namespace lumetra
