#include "PasswordAlerts.h"

#include "Adapter/AppUtilities.h"
#include "orvel/ui/alert.h"

namespace lumetra {

bool confirmPasswordReset() {
    orvel::ui::Alert alert;
    alert.setAlertStyle(orvel::ui::AlertStyle::Warning);
    alert.setMessageText(localizedText("PAGE0600_RESET_PASSWORD_CAPTION"));
    alert.setInformativeText(localizedText("PAGE0600_RESET_PASSWORD_PROMPT"));
    alert.addButtonWithTitle(localizedText("STR_YES")).setKeyEquivalent("");
    alert.addButtonWithTitle(localizedText("STR_NO")).setKeyEquivalent("\r");
    return alert.runModal() == orvel::ui::AlertFirstButtonReturn;
}

}  // namespace lumetra
