/*
 * Runs one modal warning per damaged file, in the order given, so an empty list shows nothing.
 */
#include "DamagedSettingsAlert.h"

#include "Adapter/AppUtilities.h"
#include "TextFormat.h"
#include "orvel/ui/alert.h"

namespace lumetra {

void tellOfDamagedSettings(const std::vector<orvel::DamagedFile>& damaged) {
    for (const orvel::DamagedFile& file : damaged) {
        // A filled keptAs selects the "kept" text and is the path shown; an empty one selects the
        // "left" text with the file's own path.
        const bool kept = !file.keptAs.empty();
        orvel::ui::Alert alert;
        alert.setAlertStyle(orvel::ui::AlertStyle::Warning);
        alert.setMessageText(localizedText("STR_SETTINGS_DAMAGED"));
        alert.setInformativeText(
            formatWithObject(localizedText(kept ? "STR_SETTINGS_DAMAGED_KEPT" : "STR_SETTINGS_DAMAGED_LEFT"),
                             (kept ? file.keptAs : file.file).string()));
        alert.addButtonWithTitle(localizedText("STR_OK_MAC"));
        alert.runModal();
    }
}

}  // namespace lumetra
