#include "ChangePasswordViewController.h"

#include <limits>

#include "Adapter/AdapterController.h"
#include "Adapter/AdapterPasswordStore.h"
#include "Adapter/AppUtilities.h"
#include "LMAlignment.h"
#include "LMColors.h"
#include "LMMainWindowController.h"
#include "LMSignalPayload.h"
#include "LMValidationFormatter.h"
#include "PasswordAlerts.h"
#include "ProfileSelection.h"
#include "Rc2/OvRc2Additions.h"
#include "orvel/notification_center.h"
#include "orvel/ui/matrix.h"
#include "orvel/ui/window.h"

namespace lumetra {

using orvel::ui::PropertyValue;
using orvel::ui::TextField;

namespace {

const PageRegistration<ChangePasswordViewController> kRegistration;

constexpr int kActionPage = 400;
constexpr int kResultPage = 1500;

}  // namespace

ChangePasswordViewController::ChangePasswordViewController()
    : LMPageViewController("ChangePassword"), formColor_(labelColorFor(false)) {
    defineProperty("formEnabled", [this] { return PropertyValue(formEnabled_); });
    defineProperty("formColor", [this] { return PropertyValue(formColor_); });
}

ChangePasswordViewController::~ChangePasswordViewController() {
    orvel::NotificationCenter::defaultCenter().removeObserversOf(this);
    for (const auto& field : {oldPasswordTextField_, newPasswordTextField_, confirmPasswordTextField_})
        if (field) field->setDelegate(nullptr);
}

std::map<std::string, LMPageViewController::Outlet> ChangePasswordViewController::outlets() {
    auto all = LMPageViewController::outlets();
    auto field = [](std::shared_ptr<TextField>& member) {
        return [&member](const std::shared_ptr<orvel::ui::Object>& o) {
            member = std::dynamic_pointer_cast<TextField>(o);
        };
    };
    all["actions"] = [this](const auto& o) { actions_ = std::dynamic_pointer_cast<orvel::ui::Matrix>(o); };
    all["oldPasswordLabel"] = field(oldPasswordLabel_);
    all["newPasswordLabel"] = field(newPasswordLabel_);
    all["confirmPasswordLabel"] = field(confirmPasswordLabel_);
    all["oldPasswordTextField"] = field(oldPasswordTextField_);
    all["newPasswordTextField"] = field(newPasswordTextField_);
    all["confirmPasswordTextField"] = field(confirmPasswordTextField_);
    all["labelContainer"] = [this](const auto& o) {
        labelContainer_ = std::dynamic_pointer_cast<orvel::ui::View>(o);
    };
    all["controlContainer"] = [this](const auto& o) {
        controlContainer_ = std::dynamic_pointer_cast<orvel::ui::View>(o);
    };
    return all;
}

std::map<std::string, orvel::ui::Action> ChangePasswordViewController::actions() {
    return {{"changePasswordAction:", [this](orvel::ui::Object&) {
                 if (actions_) selectPasswordActionWithTag(actions_->selectedTag());
             }}};
}

void ChangePasswordViewController::pageWillLoad(LMMainWindowController&) {
    setBackPageIdentifier(kActionPage);
}

void ChangePasswordViewController::pageDidLoad(LMMainWindowController& controller) {
    controller.setModeName({});
    setCaption(localizedText("PAGE0600_CAPTION"));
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
    if (oldPasswordTextField_)
        useRomanCharacterFormatter(*oldPasswordTextField_, std::numeric_limits<std::size_t>::max());
    // The new password must be one that pages 300 and 2010 let the user type, and that reaches
    // the adapter whole.
    for (const auto& field : {newPasswordTextField_, confirmPasswordTextField_})
        if (field) useRomanCharacterFormatter(*field, kMaximumPasswordLength);
    selectPasswordActionWithTag(actions_ ? actions_->selectedTag() : 0);

    auto& center = orvel::NotificationCenter::defaultCenter();
    auto& session = adapter();
    center.addObserver(
        signals::kChangePassword, nullptr,
        [this, &session](const orvel::Notification& note) {
            if (!signalSucceeded(note)) return finish(false, "PAGE1500_EXPLANATION_EDIT_PASSWORD_FAIL");
            session.saveAdapterPassword(text(newPasswordTextField_));
            finish(true, "PAGE1500_EXPLANATION_EDIT_PASSWORD");
        },
        this);
    center.addObserver(
        signals::kPasswordReset, nullptr,
        [this, &session](const orvel::Notification& note) {
            if (!signalSucceeded(note)) return finish(false, "PAGE1500_EXPLANATION_RESET_PASSWORD_FAIL1");
            session.authenticate("");
        },
        this);
    center.addObserver(
        signals::kAuthenticate, nullptr,
        [this, &session](const orvel::Notification& note) {
            if (!signalSucceeded(note)) return finish(false, "PAGE1500_EXPLANATION_RESET_PASSWORD_FAIL2");
            session.setProfileMode(profileModeForSettingMode(session.settingMode()));
        },
        this);
    center.addObserver(
        signals::kSetProfileMode, nullptr, [&session](const auto&) { session.readResponderCfg(); }, this);
    // The adapter's password is empty once it authenticated with it: the store follows, and the
    // reset is reported, even when the configuration could not be read afterwards (a failed read
    // drops the configuration, so the adapter is named as it was before the reset).
    center.addObserver(
        signals::kReadResponderCfg, nullptr,
        [this](const auto&) {
            if (!resetAdapter_.empty()) passwordStore::save(resetAdapter_, "");
            finish(true, "PAGE1500_EXPLANATION_RESET_PASSWORD");
        },
        this);
    alignmentLeftToRight({labelContainer_.get(), controlContainer_.get()});
}

void ChangePasswordViewController::pageWillUnload(LMMainWindowController&) {
    orvel::NotificationCenter::defaultCenter().removeObserversOf(this);
}

void ChangePasswordViewController::setFormEnabled(bool on) {
    changeMember("formEnabled", formEnabled_, on);
    changeMember("formColor", formColor_, labelColorFor(on));
}

void ChangePasswordViewController::selectPasswordActionWithTag(int tag) {
    if (tag == kChangeActionTag) {
        setFormEnabled(true);
        validateFormValues();
        if (oldPasswordTextField_ && oldPasswordTextField_->window())
            oldPasswordTextField_->window()->makeFirstResponder(oldPasswordTextField_.get());
    } else if (tag == kResetActionTag) {
        setFormEnabled(false);
        clearFormValues();
        setNextPageIdentifier(kPasswordAction);
    }
}

std::string ChangePasswordViewController::text(const std::shared_ptr<TextField>& field) const {
    return field ? field->stringValue() : std::string();
}

void ChangePasswordViewController::clearFormValues() {
    for (const auto& field : {oldPasswordTextField_, newPasswordTextField_, confirmPasswordTextField_})
        if (field) field->setStringValue({});
}

void ChangePasswordViewController::validateFormValues() {
    const std::string newPassword = text(newPasswordTextField_);
    const bool valid =
        newPassword == text(confirmPasswordTextField_) && newPassword != text(oldPasswordTextField_);
    setNextPageIdentifier(valid ? PageId(kPasswordAction) : std::nullopt);
}

void ChangePasswordViewController::controlTextDidChange(TextField&) { validateFormValues(); }

bool ChangePasswordViewController::shouldLeaveToNextPage(int identifier) {
    if (identifier != kPasswordAction) return false;
    for (const auto& field : {oldPasswordTextField_, newPasswordTextField_, confirmPasswordTextField_})
        if (field) field->endEditing();
    auto& session = adapter();
    const int action = actions_ ? actions_->selectedTag() : 0;
    if (action == kChangeActionTag)
        session.changePassword(text(oldPasswordTextField_), text(newPasswordTextField_));
    else if (action == kResetActionTag && confirmPasswordReset()) {
        resetAdapter_ = session.responderCfg() ? session.adapterGuidText() : std::string();
        session.resetPassword();
    }
    return false;
}

void ChangePasswordViewController::finish(bool succeeded, const char* explanationKey) {
    succeeded_ = succeeded;
    statusExplanation_ = localizedText(explanationKey);
    if (auto* window = windowController()) window->forward(kResultPage);
}

}  // namespace lumetra
