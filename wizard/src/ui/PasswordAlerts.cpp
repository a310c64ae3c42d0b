/*
 * Shows the modal alerts about passwords and help; each call returns only when the person has
 * closed the alert. keepTellingWhere wraps a password store: the page's explanation changes while
 * a prompt waits, is put back afterwards, and an alert follows unless the password was stored for
 * good.
 */
#include "PasswordAlerts.h"

#include "Adapter/AppUtilities.h"
#include "LMPageViewController.h"
#include "TextFormat.h"
#include "orvel/ui/alert.h"

namespace lumetra {

bool confirmPasswordReset() {
    orvel::ui::Alert alert;
    alert.setAlertStyle(orvel::ui::AlertStyle::Warning);
    alert.setMessageText(localizedText("PAGE0600_RESET_PASSWORD_CAPTION"));
    alert.setInformativeText(localizedText("PAGE0600_RESET_PASSWORD_PROMPT"));
    // Yes is added first, so its answer is AlertFirstButtonReturn. It has no key, while Return
    // presses No: a hasty Return does not reset the password.
    alert.addButtonWithTitle(localizedText("STR_YES")).setKeyEquivalent("");
    alert.addButtonWithTitle(localizedText("STR_NO")).setKeyEquivalent("\r");
    return alert.runModal() == orvel::ui::AlertFirstButtonReturn;
}

namespace {

void tellWherePasswordIsKept(passwordStore::Kept kept) {
    // An ordinary store needs no message.
    if (kept == passwordStore::Kept::Stored) return;
    // Any outcome other than Stored and ForThisRun gets the warning that the password was not
    // kept.
    const bool forThisRun = kept == passwordStore::Kept::ForThisRun;
    orvel::ui::Alert alert;
    alert.setAlertStyle(forThisRun ? orvel::ui::AlertStyle::Informational : orvel::ui::AlertStyle::Warning);
    alert.setMessageText(
        localizedText(forThisRun ? "STR_PASSWORD_KEPT_FOR_THIS_SESSION" : "STR_PASSWORD_NOT_KEPT"));
    alert.setInformativeText(
        localizedText(forThisRun ? "STR_PASSWORD_KEPT_FOR_THIS_SESSION_INFO" : "STR_PASSWORD_NOT_KEPT_INFO"));
    alert.addButtonWithTitle(localizedText("STR_OK_MAC"));
    alert.runModal();
}

}  // namespace

void keepTellingWhere(LMPageViewController& page,
                      const std::function<passwordStore::Kept(const passwordStore::PromptShown&)>& keep) {
    // A copy, since explanation() returns a reference to the very text that setExplanation
    // replaces.
    const std::string explanation = page.explanation();
    // The cast drops part minutes: a limit of 150 seconds would be shown as 2.
    const auto minutes =
        std::chrono::duration_cast<std::chrono::minutes>(passwordStore::kPromptLimit).count();
    // The callback holds the page by reference and must run only within keep: a later call would
    // overwrite the restored explanation.
    const passwordStore::Kept kept = keep([&page, minutes] {
        page.setExplanation(
            formatWithObject(localizedText("STR_KEYRING_PROMPT_WAITS"), std::to_string(minutes)));
    });
    // Restored before the alert, so the page behind it no longer speaks of a waiting prompt.
    page.setExplanation(explanation);
    tellWherePasswordIsKept(kept);
}

void showHelpNotShown(const std::filesystem::path& page, const std::string& reason) {
    orvel::ui::Alert alert;
    alert.setAlertStyle(orvel::ui::AlertStyle::Warning);
    alert.setMessageText(localizedText("STR_HELP_NOT_SHOWN"));
    // The reason is set into the localised text, and the help page's path follows on a line of its
    // own.
    alert.setInformativeText(formatWithObject(localizedText("STR_HELP_NOT_SHOWN_INFO"), reason) + "\n" +
                             page.string());
    alert.addButtonWithTitle(localizedText("STR_OK_MAC"));
    alert.runModal();
}

}  // namespace lumetra
