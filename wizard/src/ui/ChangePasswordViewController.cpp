/*
 * The tag selected in the matrix decides whether the password form is live, and changes of tag or
 * text recompute the Next identifier through validateFormValues. Pressing Next reaches
 * shouldLeaveToNextPage, which starts a sequence on the adapter but keeps the page where it is.
 * The sequence's callback brings the password store in line and calls finish, which records the
 * outcome and forwards to the result page. sequences_ lives from pageDidLoad to pageWillUnload, so
 * the password action can only start in between.
 */
#include "ChangePasswordViewController.h"

#include <limits>

#include "Adapter/AdapterController.h"
#include "Adapter/AdapterPasswordStore.h"
#include "Adapter/AppUtilities.h"
#include "LMAlignment.h"
#include "LMColors.h"
#include "LMMainWindowController.h"
#include "LMValidationFormatter.h"
#include "PasswordAlerts.h"
#include "PasswordOutcome.h"
#include "Rc2/OvRc2Additions.h"
#include "orvel/ui/matrix.h"
#include "orvel/ui/window.h"

namespace lumetra {

using orvel::ui::PropertyValue;
using orvel::ui::TextField;

namespace {

// Nothing else here refers to this constant: its construction during static initialisation is its
// whole effect.
const PageRegistration<ChangePasswordViewController> kRegistration;

}  // namespace

// formColor_ starts with the colour of a disabled form, matching the false default of
// formEnabled_.
ChangePasswordViewController::ChangePasswordViewController()
    : LMPageViewController("ChangePassword"), formColor_(labelColorFor(false)) {
    // The getters read the members when called, so they give the current value. The names must
    // stay equal to those that setFormEnabled passes to changeMember.
    defineProperty("formEnabled", [this] { return PropertyValue(formEnabled_); });
    defineProperty("formColor", [this] { return PropertyValue(formColor_); });
}

// The fields are held by shared pointers and can outlive this page, so a delegate pointer to it
// must be cleared first.
ChangePasswordViewController::~ChangePasswordViewController() {
    for (const auto& field : {oldPasswordTextField_, newPasswordTextField_, confirmPasswordTextField_})
        if (field) field->setDelegate(nullptr);
}

// Adds to the base class's map instead of replacing it, so the outlets declared there stay
// available.
std::map<std::string, LMPageViewController::Outlet> ChangePasswordViewController::outlets() {
    using orvel::ui::outletInto;
    auto all = LMPageViewController::outlets();
    all["actions"] = outletInto(actions_);
    all["oldPasswordLabel"] = outletInto(oldPasswordLabel_);
    all["newPasswordLabel"] = outletInto(newPasswordLabel_);
    all["confirmPasswordLabel"] = outletInto(confirmPasswordLabel_);
    all["oldPasswordTextField"] = outletInto(oldPasswordTextField_);
    all["newPasswordTextField"] = outletInto(newPasswordTextField_);
    all["confirmPasswordTextField"] = outletInto(confirmPasswordTextField_);
    all["labelContainer"] = outletInto(labelContainer_);
    all["controlContainer"] = outletInto(controlContainer_);
    return all;
}

std::map<std::string, orvel::ui::Action> ChangePasswordViewController::actions() {
    return {{"changePasswordAction:", [this](orvel::ui::Object&) {
                 if (actions_) selectPasswordActionWithTag(actions_->selectedTag());
             }}};
}

void ChangePasswordViewController::pageWillLoad(LMMainWindowController&) {
    setBackPageIdentifier(pages::kSelectAction);
}

void ChangePasswordViewController::pageDidLoad(LMMainWindowController& controller) {
    controller.setModeName({});
    setCaption(localizedText("PAGE0600_CAPTION"));
    setExplanation(localizedText("PAGE0600_EXPLANATION"));
    if (view()) rc2KeyToValueWithOperation(*view(), 1);
    if (actions_) {
        if (auto* cell = actions_->cellWithTag(kResetActionTag))
            cell->setTitle(localizedText("STR_REST_PASSWORD"));
        if (auto* cell = actions_->cellWithTag(kChangeActionTag))
            cell->setTitle(localizedText("STR_CHANGE_PASSWORD"));
    }
    if (oldPasswordLabel_) oldPasswordLabel_->setStringValue(localizedText("STR_ENTER_OLD_PASSWORD"));
    if (newPasswordLabel_) newPasswordLabel_->setStringValue(localizedText("STR_ENTER_NEW_PASSWORD"));
    if (confirmPasswordLabel_) confirmPasswordLabel_->setStringValue(localizedText("STR_CONFIRM_PASSWORD"));
    // The largest size_t leaves the old password without a practical length limit; only the two
    // fields for the new one are capped.
    if (oldPasswordTextField_)
        useRomanCharacterFormatter(*oldPasswordTextField_, std::numeric_limits<std::size_t>::max());
    // The new password must be one that pages 300 and 2010 let the user type, and that reaches
    // the adapter whole.
    for (const auto& field : {newPasswordTextField_, confirmPasswordTextField_})
        if (field) useRomanCharacterFormatter(*field, kMaximumPasswordLength);
    // Applies the initial selection by hand, so that the form's state and the Next identifier
    // agree with the matrix before the first click.
    selectPasswordActionWithTag(actions_ ? actions_->selectedTag() : 0);

    // The callbacks given to this object hold a raw pointer to the page, so it must not outlive
    // the page's time on screen.
    sequences_ = std::make_unique<AdapterSequences>(adapter());
    alignmentLeftToRight({labelContainer_.get(), controlContainer_.get()});
}

void ChangePasswordViewController::pageWillUnload(LMMainWindowController&) { sequences_.reset(); }

void ChangePasswordViewController::setFormEnabled(bool on) {
    changeMember("formEnabled", formEnabled_, on);
    changeMember("formColor", formColor_, labelColorFor(on));
}

// Choosing the change enables the form, validates whatever the fields already hold and puts the
// cursor in the old password. Choosing the reset disables and empties the form. Any other tag
// leaves everything as it was.
void ChangePasswordViewController::selectPasswordActionWithTag(int tag) {
    if (tag == kChangeActionTag) {
        setFormEnabled(true);
        validateFormValues(tag);
        if (oldPasswordTextField_ && oldPasswordTextField_->window())
            oldPasswordTextField_->window()->makeFirstResponder(oldPasswordTextField_.get());
    } else if (tag == kResetActionTag) {
        setFormEnabled(false);
        // Clearing comes before validating, because validateFormValues reads the fields: for a
        // reset it sees three empty strings.
        clearFormValues();
        validateFormValues(tag);
    }
}

// A field that is not connected reads as empty, which spares the callers a null check.
std::string ChangePasswordViewController::text(const std::shared_ptr<TextField>& field) const {
    return field ? field->stringValue() : std::string();
}

void ChangePasswordViewController::clearFormValues() {
    for (const auto& field : {oldPasswordTextField_, newPasswordTextField_, confirmPasswordTextField_})
        if (field) field->setStringValue({});
}

void ChangePasswordViewController::validateFormValues(int action) {
    setNextPageIdentifier(passwordPageNext(action, text(oldPasswordTextField_), text(newPasswordTextField_),
                                           text(confirmPasswordTextField_)));
}

void ChangePasswordViewController::controlTextDidChange(TextField&) {
    // Only the change's form takes typing.
    validateFormValues(kChangeActionTag);
}

// Answers false on every path: the page is left by finish, when the sequence reports back. A
// declined reset confirmation starts nothing and leaves the form untouched.
bool ChangePasswordViewController::shouldLeaveToNextPage(int identifier) {
    if (identifier != kPasswordAction) return false;
    // Editing ends before the fields are read below, so that their values are settled.
    for (const auto& field : {oldPasswordTextField_, newPasswordTextField_, confirmPasswordTextField_})
        if (field) field->endEditing();
    if (!sequences_) return false;
    auto& session = adapter();
    const int action = actions_ ? actions_->selectedTag() : 0;
    if (action == kChangeActionTag) {
        // The callback keeps its own copy, so the password stored is the one sent to the adapter
        // even if the field changes in the meantime.
        const std::string newPassword = text(newPasswordTextField_);
        sequences_->changePassword(text(oldPasswordTextField_), newPassword,
                                   [this, newPassword](bool changed) {
                                       // After a failed change the stored password is left alone,
                                       // and finish still runs to report the failure.
                                       if (changed)
                                           keepTellingWhere(*this, [this, &newPassword](const auto& shown) {
                                               return adapter().saveAdapterPassword(newPassword, shown);
                                           });
                                       // Kept last: forwarding can unload this page, and
                                       // pageWillUnload destroys sequences_.
                                       finish(passwordChangeOutcome(changed));
                                   });
    } else if (action == kResetActionTag && confirmPasswordReset()) {
        // The configuration is read again after the reset, and a failed read drops it: the adapter
        // is named as it was before.
        resetAdapter_ = session.responderCfg() ? session.adapterGuidText() : std::string();
        // If no configuration was loaded before the reset, resetAdapter_ is empty and the store is
        // skipped, but the outcome is still reported.
        sequences_->resetPasswordAndSignIn([this](const PasswordReset& reset) {
            const PasswordOutcome outcome = passwordResetOutcome(reset);
            // The adapter's password is empty once it took the empty one: the store follows.
            if (outcome.succeeded && !resetAdapter_.empty())
                keepTellingWhere(*this, [this](const auto& shown) {
                    // Writes under the remembered name, where the change above goes through the
                    // session's saveAdapterPassword.
                    return passwordStore::keep(resetAdapter_, "", passwordStore::kCallLimit,
                                               passwordStore::kPromptLimit, shown);
                });
            finish(outcome);
        });
    }
    return false;
}

// Both members are set before forwarding, because they are what succeeded() and
// statusExplanation() give to the result page.
void ChangePasswordViewController::finish(const PasswordOutcome& outcome) {
    succeeded_ = outcome.succeeded;
    statusExplanation_ = localizedText(outcome.explanationKey);
    if (auto* window = windowController()) window->forward(pages::kResult);
}

}  // namespace lumetra
