/*
 * Signs in with a password the person types and moves the road on once it is accepted. Each edit
 * updates password_ and switches Next; Next never changes the page itself but starts the sign-in,
 * whose answer arrives in signedIn. A refusal keeps the page for another try. An unread
 * configuration fails the pairing, and the completion notification then leads to the end page.
 */
#include "PairingEnterPasswordViewController.h"

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "LMAlignment.h"
#include "LMMainWindowController.h"
#include "PairingStartViewController.h"
#include "PasswordAlerts.h"
#include "PasswordOutcome.h"
#include "Rc2/OvRc2Additions.h"
#include "orvel/ui/window.h"

namespace lumetra {

using orvel::ui::PropertyValue;

namespace {

const PageRegistration<PairingEnterPasswordViewController> kRegistration;

// Gives Next an identifier so that the button is enabled; shouldLeaveToNextPage ignores the value
// and returns false.
constexpr int kSubmitPassword = 0;

}  // namespace

PairingEnterPasswordViewController::PairingEnterPasswordViewController(std::string nibName)
    : PairingRoadPage(std::move(nibName)) {
    defineProperty("password", [this] { return PropertyValue(password_); });
    defineProperty("errorOccurred", [this] { return PropertyValue(errorOccurred_); });
}

std::map<std::string, LMPageViewController::Outlet> PairingEnterPasswordViewController::outlets() {
    using orvel::ui::outletInto;
    auto all = PairingRoadPage::outlets();
    all["container"] = outletInto(container_);
    return all;
}

std::string PairingEnterPasswordViewController::statusExplanation() const {
    return pairingStatusExplanation(false);
}

void PairingEnterPasswordViewController::pageWillLoad(LMMainWindowController& controller) {
    PairingRoadPage::pageWillLoad(controller);
    setCaption(localizedText("PAGE2010_CAPTION"));
    setExplanation(localizedText("PAGE2010_EXPLANATION"));
}

void PairingEnterPasswordViewController::pageDidLoad(LMMainWindowController&) {
    if (view()) {
        rc2KeyToValueWithOperation(*view(), 1);
        alignmentLeftToRight({view()->viewWithTag(1001), view()->viewWithTag(kPasswordFieldTag)});
        alignmentTopToBottom({view()->viewWithTag(1002), container_.get(), view()->viewWithTag(1003)});
        // The delegate is how typing reaches controlTextDidChange; without it password_ would stay
        // empty and Next disabled.
        if (auto* field = dynamic_cast<orvel::ui::TextField*>(view()->viewWithTag(kPasswordFieldTag)))
            field->setDelegate(this);
    }
    // With a carried Cancel the base's pageWillLoad already observes the completion, so no second
    // observer is added.
    if (carriesCancel()) return;

    // The completion moves this page on only after configurationUnread has set the flag. A
    // completion after a Cancel does not get here: observeCompletion ends the application instead.
    observeCompletion([this](bool) {
        if (configurationFailed_) forwardTo(pages::kPairingComplete);
    });
}

// Handles the sign-in's answer; one that arrives after a Cancel is dropped, so neither the
// password is stored nor the page changed.
void PairingEnterPasswordViewController::signedIn(const SignIn& signIn) {
    if (cancelled()) return;
    const SignInStep step = signInStep(signIn);
    setErrorOccurred(step == SignInStep::Refused);
    if (step == SignInStep::Refused) return selectRefusedPassword();
    if (step == SignInStep::ConfigurationUnread) return configurationUnread();
    // Storing comes before forwardTo, because the change of page unloads this one, while the store
    // still uses password_ and the page's explanation.
    keepTellingWhere(*this,
                     [this](const auto& shown) { return adapter().saveAdapterPassword(password_, shown); });
    forwardTo(pageAfterAcceptedPassword());
}

void PairingEnterPasswordViewController::selectRefusedPassword() {
    // The page stays for another try: what the person types next replaces the refused password.
    auto* field =
        view() ? dynamic_cast<orvel::ui::TextField*>(view()->viewWithTag(kPasswordFieldTag)) : nullptr;
    // A field outside a window has no first responder to become, so the selection is skipped.
    if (!field || !field->window()) return;
    field->window()->makeFirstResponder(field);
    field->selectAllText();
}

void PairingEnterPasswordViewController::configurationUnread() {
    // Set before the adapter is told, so that the completion observer finds the flag whenever the
    // answer comes.
    configurationFailed_ = true;
    sequences().failPairing();
}

// Keeps Next in step with the text: typing "a" sets identifier 0 and enables Next, deleting it
// again sets none and disables it. Any edit also clears the error of the last refusal.
void PairingEnterPasswordViewController::controlTextDidChange(orvel::ui::TextField& field) {
    changeMember("password", password_, field.stringValue());
    setErrorOccurred(false);
    setNextPageIdentifier(password_.empty() ? PageId() : PageId(kSubmitPassword));
}

bool PairingEnterPasswordViewController::shouldLeaveToNextPage(int) {
    // Editing ends before password_ is read for the sign-in.
    if (auto* window = windowController()) window->window()->endEditing();
    // The configuration is read again before the password is stored: it names the adapter.
    // A page reached with a Cancel is cancelled too.
    if (!cancelled())
        sequences().signIn(password_, AdapterSequences::ProfileModeStep::kKeepProfileMode,
                           [this](const SignIn& signIn) { signedIn(signIn); });
    return false;
}

}  // namespace lumetra
