// Page 600: changes the adapter's password, or resets it to the empty one, keeps the password
// store in step with the adapter and ends on the result page.
#pragma once

#include <memory>
#include <string>

#include "AdapterSequences.h"
#include "LMPageActionResultHolder.h"
#include "LMPageViewController.h"
#include "PageIdentifiers.h"
#include "PasswordOutcome.h"
#include "orvel/ui/property_value.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui {
class Matrix;
}

namespace lumetra {

class ChangePasswordViewController : public LMPageViewController,
                                     public LMPageActionResultHolder,
                                     public orvel::ui::TextFieldDelegate {
public:
    static constexpr int kIdentifier = pages::kChangePassword;
    static constexpr int kResetActionTag = kResetPasswordAction;
    static constexpr int kChangeActionTag = kChangePasswordAction;
    // Next runs the page's own action: no page has this identifier.
    static constexpr int kPasswordAction = kRunPasswordAction;
    // A password is a PTP string: at most 254 characters reach the adapter.
    static constexpr std::size_t kMaximumPasswordLength = 254;

    ChangePasswordViewController();
    ~ChangePasswordViewController() override;
    std::string className() const override { return "ChangePasswordViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageWillLoad(LMMainWindowController& controller) override;
    void pageDidLoad(LMMainWindowController& controller) override;
    void pageWillUnload(LMMainWindowController& controller) override;
    bool shouldLeaveToNextPage(int identifier) override;

    void selectPasswordActionWithTag(int tag);
    // Next as the chosen action and the form allow.
    void validateFormValues(int action);
    void controlTextDidChange(orvel::ui::TextField& field) override;
    bool formEnabled() const { return formEnabled_; }
    orvel::ui::Color formColor() const { return formColor_; }

    bool succeeded() const override { return succeeded_; }
    std::string statusExplanation() const override { return statusExplanation_; }

    std::map<std::string, Outlet> outlets() override;
    std::map<std::string, orvel::ui::Action> actions() override;

private:
    void setFormEnabled(bool on);
    void clearFormValues();
    std::string text(const std::shared_ptr<orvel::ui::TextField>& field) const;
    void finish(const PasswordOutcome& outcome);

    std::shared_ptr<orvel::ui::Matrix> actions_;
    std::shared_ptr<orvel::ui::TextField> oldPasswordLabel_, newPasswordLabel_, confirmPasswordLabel_;
    std::shared_ptr<orvel::ui::TextField> oldPasswordTextField_, newPasswordTextField_,
        confirmPasswordTextField_;
    std::shared_ptr<orvel::ui::View> labelContainer_, controlContainer_;
    bool formEnabled_ = false;
    orvel::ui::Color formColor_;
    bool succeeded_ = false;
    std::string statusExplanation_;
    // The adapter whose password is being reset, as its configuration named it.
    std::string resetAdapter_;
    std::unique_ptr<AdapterSequences> sequences_;
};

}  // namespace lumetra
