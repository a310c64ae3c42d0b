// Page 300: the adapter refused the stored password. The user types it, or has the adapter's
// password reset to the empty one; after authenticating the page finishes the connection (profile
// mode, responder configuration), stores the password that worked and goes on to the forward target.
#pragma once

#include <memory>
#include <string>

#include "AdapterSequences.h"
#include "LMPageViewController.h"
#include "PageIdentifiers.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui {
class Button;
}

namespace lumetra {

class EnterPasswordViewController : public LMPageViewController, public orvel::ui::TextFieldDelegate {
public:
    static constexpr int kIdentifier = pages::kEnterPassword;
    // Next runs the page's own action: no page has this identifier.
    static constexpr int kAuthenticateAction = -300;

    EnterPasswordViewController() : LMPageViewController("EnterPassword") {}
    ~EnterPasswordViewController() override;
    std::string className() const override { return "EnterPasswordViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageWillLoad(LMMainWindowController& controller) override;
    void pageDidLoad(LMMainWindowController& controller) override;
    void pageWillUnload(LMMainWindowController& controller) override;
    bool shouldLeaveToNextPage(int identifier) override;
    bool handlesUndefinedIdentifiers() const override { return true; }
    void actionForUndefinedIdentifier(int identifier) override;

    void resetPasswordCheckBoxClicked();
    void controlTextDidChange(orvel::ui::TextField& field) override;
    const std::string& password() const { return password_; }

    std::map<std::string, Outlet> outlets() override;
    std::map<std::string, orvel::ui::Action> actions() override;

private:
    void showRefusal(bool shown);
    void signedIn(const SignIn& signIn);

    std::shared_ptr<orvel::ui::Button> resetPasswordCheckBox_;
    std::shared_ptr<orvel::ui::TextField> passwordLabel_;
    std::shared_ptr<orvel::ui::TextField> errorPasswordLabel_;
    std::shared_ptr<orvel::ui::TextField> inputPasswordTextField_;
    std::string password_;
    std::unique_ptr<AdapterSequences> sequences_;
};

}  // namespace lumetra
