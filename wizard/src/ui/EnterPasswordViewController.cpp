/*
 * Signs in with a typed password or after a reset, saves the password that worked and moves on.
 * Next is given an identifier that belongs to no page, so its work is done in
 * actionForUndefinedIdentifier. Both the typed and the reset branch set password_ and end in
 * signedIn, which reads it when saving.
 */
#include "EnterPasswordViewController.h"

#include <limits>

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "LMAlignment.h"
#include "LMMainWindowController.h"
#include "LMValidationFormatter.h"
#include "PasswordAlerts.h"
#include "PasswordOutcome.h"
#include "Rc2/OvRc2Additions.h"
#include "orvel/ui/button.h"
#include "orvel/ui/window.h"

namespace lumetra {

namespace {

const PageRegistration<EnterPasswordViewController> kRegistration;

}  // namespace

// The text field is shared and may outlive the page, so it must not keep a pointer to it.
EnterPasswordViewController::~EnterPasswordViewController() {
    if (inputPasswordTextField_) inputPasswordTextField_->setDelegate(nullptr);
}

std::map<std::string, LMPageViewController::Outlet> EnterPasswordViewController::outlets() {
    using orvel::ui::outletInto;
    auto all = LMPageViewController::outlets();
    all["resetPasswordCheckBox"] = outletInto(resetPasswordCheckBox_);
    all["passwordLabel"] = outletInto(passwordLabel_);
    all["errorPasswordLabel"] = outletInto(errorPasswordLabel_);
    all["inputPasswordTextField"] = outletInto(inputPasswordTextField_);
    return all;
}

std::map<std::string, orvel::ui::Action> EnterPasswordViewController::actions() {
    return {
        {"resetPasswordCheckBoxClicked:", [this](orvel::ui::Object&) { resetPasswordCheckBoxClicked(); }}};
}

void EnterPasswordViewController::pageWillLoad(LMMainWindowController&) {
    setNextPageIdentifier(kAuthenticateAction);
}

void EnterPasswordViewController::pageDidLoad(LMMainWindowController&) {
    setCaption(localizedText("PAGE0300_CAPTION"));
    setExplanation(localizedText("PAGE0300_EXPLANATION"));
    if (resetPasswordCheckBox_) resetPasswordCheckBox_->setTitle(localizedText("STR_REST_PASSWORD"));
    if (passwordLabel_) passwordLabel_->setStringValue(localizedText("STR_PASSWORD"));
    if (errorPasswordLabel_) {
        errorPasswordLabel_->setStringValue(localizedText("STR_ERROR_PASSWORD"));
        errorPasswordLabel_->setTextColor(orvel::ui::Color::red_());
    }
    // The error text is prepared above but stays hidden until a sign-in is refused.
    showRefusal(false);
    if (inputPasswordTextField_)
        useRomanCharacterFormatter(*inputPasswordTextField_, std::numeric_limits<std::size_t>::max());

    sequences_ = std::make_unique<AdapterSequences>(adapter());
    alignmentLeftToRight({passwordLabel_.get(), inputPasswordTextField_.get()});
}

void EnterPasswordViewController::pageWillUnload(LMMainWindowController&) { sequences_.reset(); }

// Agrees to every identifier, so it does not hold back the page's own action. Ending the edit
// settles the field's value before that action reads it.
bool EnterPasswordViewController::shouldLeaveToNextPage(int) {
    if (inputPasswordTextField_) inputPasswordTextField_->endEditing();
    return true;
}

// A ticked box takes precedence over typed text. Declining the confirmation leaves the page
// unchanged.
void EnterPasswordViewController::actionForUndefinedIdentifier(int identifier) {
    if (identifier != kAuthenticateAction || !sequences_) return;
    if (resetPasswordCheckBox_ && resetPasswordCheckBox_->state() != 0) {
        if (!confirmPasswordReset()) return;
        sequences_->resetPasswordAndSignIn([this](const PasswordReset& reset) {
            // A refused reset leaves the page as it is.
            if (!reset.reset) return;
            // After a reset the password that works is the empty one, so password_ must be cleared
            // before signedIn saves it.
            password_.clear();
            signedIn(reset.signIn);
        });
        return;
    }
    // Set before the sign-in starts, because signedIn saves this member and not the field's later
    // content.
    password_ = inputPasswordTextField_ ? inputPasswordTextField_->stringValue() : std::string();
    sequences_->signIn(password_, AdapterSequences::ProfileModeStep::kSetProfileMode,
                       [this](const SignIn& signIn) { signedIn(signIn); });
}

// A refusal shows the error label, and an unread configuration changes nothing. Only the remaining
// outcome saves the password, and it does so before forwarding, which may unload the page.
void EnterPasswordViewController::signedIn(const SignIn& signIn) {
    const SignInStep step = signInStep(signIn);
    if (step == SignInStep::Refused) return showRefusal(true);
    // Without the configuration the page stays silently: Next tries again.
    if (step == SignInStep::ConfigurationUnread) return;
    keepTellingWhere(*this,
                     [this](const auto& shown) { return adapter().saveAdapterPassword(password_, shown); });
    if (auto* window = windowController()) window->forward();
}

// While the box is ticked the field is disabled but keeps its text. Ticking also hides the error;
// unticking enables the field again without bringing the error back.
void EnterPasswordViewController::resetPasswordCheckBoxClicked() {
    if (inputPasswordTextField_) inputPasswordTextField_->endEditing();
    const bool reset = resetPasswordCheckBox_ && resetPasswordCheckBox_->state() != 0;
    if (inputPasswordTextField_) inputPasswordTextField_->setEnabled(!reset);
    if (reset) showRefusal(false);
}

// The refusal concerned the earlier text, so the first edit hides it.
void EnterPasswordViewController::controlTextDidChange(orvel::ui::TextField&) { showRefusal(false); }

void EnterPasswordViewController::showRefusal(bool shown) {
    if (errorPasswordLabel_) errorPasswordLabel_->setHidden(!shown);
}

}  // namespace lumetra
