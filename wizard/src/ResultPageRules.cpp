/*
 * Pure functions of their arguments that keep no state, so the result page can ask them at any
 * time and in any order.
 */
#include "ResultPageRules.h"

#include <algorithm>

#include "Adapter/AdapterController.h"

namespace lumetra {

const char* resultCaptionKey(bool succeeded) {
    return succeeded ? "PAGE1500_CAPTION_OK" : "PAGE1500_CAPTION_FAIL";
}

ResultExport resultExport(int editMode, bool succeeded) {
    return {.offered = editMode != AdapterController::kEditNone, .enabled = succeeded};
}

std::optional<int> resultActionKept(int keptAction) {
    return keptAction == kContinueWizardAction ? std::nullopt : std::optional<int>(keptAction);
}

std::string suggestedProfileFileName(const std::optional<std::string>& profileName,
                                     const std::string& extension) {
    if (!profileName) return {};
    // A profile name may hold '/', which would make the suggestion a path into another folder.
    std::string name = *profileName;
    // Only slashes are replaced: "Home/Studio" with the extension "xml" gives "Home-Studio.xml". A
    // name that is present but empty still gives ".xml".
    std::replace(name.begin(), name.end(), '/', '-');
    return name + "." + extension;
}

}  // namespace lumetra
