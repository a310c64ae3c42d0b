/*
 * Decides which hardware choices can be picked, which one is selected, and where the page goes
 * next. The camera's answer arrives as bit flags that are tested per setting mode; when a selected
 * mode turns out to be off, the replacement is found by asking the caller's predicate. The
 * functions keep no state, so the caller holds the current mode and passes it in.
 */
#include "HardwareChoice.h"

#include "Adapter/AdapterController.h"
#include "Adapter/PrintProfileXML.h"
#include "AdapterModes.h"
#include "PageIdentifiers.h"

namespace lumetra {

bool hardwareAllowed(int settingMode, int flags, bool answered) {
    switch (settingMode) {
        case kFileSettingMode:
            return true;
        case kLm8SettingMode:
            return (flags & PrintProfileXML::kFirstModelFlag) != 0;
        case kLm9SettingMode:
            return (flags & PrintProfileXML::kSecondModelFlags) != 0;
        case kCameraEthernetSettingMode:
            // The one choice that looks at `answered`: after a failed query the LM8 and LM9
            // choices still go by the flags alone.
            return answered && (flags & PrintProfileXML::kCameraEthernetFlags) != 0;
        default:
            return false;
    }
}

std::optional<int> replacementSettingMode(const std::function<bool(int)>& enabled) {
    // The order is the preference, and the predicate is not asked again after its first yes.
    for (const int mode : {kCameraEthernetSettingMode, kLm9SettingMode, kLm8SettingMode, kFileSettingMode})
        if (enabled(mode)) return mode;
    return std::nullopt;
}

int initialSettingMode(int settingMode, int editMode) {
    // Must come before the next test, which would turn the file mode into the camera's Ethernet.
    if (editMode == AdapterController::kEditImported) return kFileSettingMode;
    return settingMode == kFileSettingMode ? kCameraEthernetSettingMode : settingMode;
}

std::optional<HardwareRoute> hardwareRoute(int settingMode, bool fileChosen) {
    switch (settingMode) {
        case kLm8SettingMode:
        case kLm9SettingMode:
        case kCameraEthernetSettingMode:
            return HardwareRoute{pages::kSelectAction, std::nullopt};
        case kFileSettingMode:
            // A file goes through the connection check to the reading of the adapter's profiles.
            if (fileChosen) return HardwareRoute{pages::kConnectCamera, pages::kLoadingProfiles};
            // Both targets are empty but the route exists: the file is a valid choice that still
            // lacks its file, unlike the nullopt for an unknown mode.
            return HardwareRoute{};
        default:
            return std::nullopt;
    }
}

std::optional<std::string> profileFileErrorKey(int readResult) {
    switch (readResult) {
        case PrintProfileXML::kReadUnreadable:
            return "STR_ERR_READ_PROFILE";
        case PrintProfileXML::kReadInvalid:
            return "STR_ERR_INVALID_XMLDATA";
        case PrintProfileXML::kReadNoCameraEthernet:
            return "STR_ERR_CAMERA_NOTSUPPORT_ETHER";
        case PrintProfileXML::kReadNoSecondModel:
            return "STR_ERR_CAMERA_NOTSUPPORT_LM9";
        case PrintProfileXML::kReadNoFirstModel:
            return "STR_ERR_CAMERA_NOTSUPPORT_LM8";
        case PrintProfileXML::kReadModeUnsupported:
            return "STR_ERR_CAMERA_NOTSUPPORT_FILE";
        case PrintProfileXML::kReadNotPaired:
            return "STR_ERR_PAIR_PROFILE";
        // A new failure code of the reader needs its own case above, or it looks like success
        // here.
        default:
            return std::nullopt;
    }
}

}  // namespace lumetra
