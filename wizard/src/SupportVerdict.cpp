/*
 * Turns a hardware choice into a verdict by testing the adapter's flags against the mask of the
 * chosen model. A match carries the profile mode, a refusal usually a text key. The file rule is
 * tested before the flags, so its message wins when both would refuse.
 */
#include "SupportVerdict.h"

#include "Adapter/AdapterController.h"
#include "Adapter/PrintProfileXML.h"
#include "AdapterModes.h"
#include "ProfileSelection.h"

namespace lumetra {

namespace {

// A profile read from a file in the HTTP-server mode cannot go to an adapter without that server.
bool refusedForTheFile(int editMode, int capabilityLevel, std::optional<int> importedCurrentMode) {
    // An empty importedCurrentMode is unequal to the constant, so a profile without a current mode
    // is not refused here.
    return editMode == AdapterController::kEditImported && capabilityLevel == kNoHttpServerFaculty &&
           importedCurrentMode == kHttpServerCurrentMode;
}

}  // namespace

SupportVerdict supportVerdict(int settingMode, int flags, int editMode, int capabilityLevel,
                              std::optional<int> importedCurrentMode) {
    switch (settingMode) {
        case kLm8SettingMode:
            if (flags & PrintProfileXML::kFirstModelFlag)
                return {true, profileModeForSettingMode(settingMode), std::nullopt};
            return {false, 0, "STR_ERR_CAMERA_NOTSUPPORT_LM8"};
        case kLm9SettingMode:
        case kCameraEthernetSettingMode: {
            if (refusedForTheFile(editMode, capabilityLevel, importedCurrentMode))
                return {false, 0, "STR_ERR_CAMERA_NOTSUPPORT_FILE"};
            const bool lm9 = settingMode == kLm9SettingMode;
            // One bit in common with the mask is enough; the others may be missing.
            if (flags & (lm9 ? PrintProfileXML::kSecondModelFlags : PrintProfileXML::kCameraEthernetFlags))
                return {true, profileModeForSettingMode(settingMode), std::nullopt};
            return {false, 0, lm9 ? "STR_ERR_CAMERA_NOTSUPPORT_LM9" : "STR_ERR_CAMERA_NOTSUPPORT_ETHER"};
        }
        default:
            // An unknown setting mode is refused without a text key, so callers must cope with an
            // empty reasonKey.
            return {false, 0, std::nullopt};
    }
}

}  // namespace lumetra
