// Page 2010: the adapter refused the stored password, so the person types it. An accepted
// password is stored once the responder configuration has been read again.
#pragma once

#include <memory>
#include <string>

#include "LMPageActionResultHolder.h"
#include "PageIdentifiers.h"
#include "PairingRoadPage.h"
#include "orvel/ui/text_field.h"

namespace lumetra {

class PairingEnterPasswordViewController : public PairingRoadPage,
                                           public LMPageActionResultHolder,
                                           public orvel::ui::TextFieldDelegate {
public:
    static constexpr int kIdentifier = pages::kPairingEnterPassword;
    static constexpr int kPasswordFieldTag = 2001;
    PairingEnterPasswordViewController() : PairingEnterPasswordViewController("PairingEnterPassword") {}
    std::string className() const override { return "PairingEnterPasswordViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageWillLoad(LMMainWindowController& controller) override;
    void pageDidLoad(LMMainWindowController& controller) override;
    bool shouldLeaveToNextPage(int identifier) override;
    std::map<std::string, Outlet> outlets() override;
    void controlTextDidChange(orvel::ui::TextField& field) override;

    const std::string& password() const { return password_; }
    bool errorOccurred() const { return errorOccurred_; }

    // Only an unreadable configuration after an accepted password ends the road from here.
    bool succeeded() const override { return false; }
    std::string statusExplanation() const override;

protected:
    explicit PairingEnterPasswordViewController(std::string nibName);
    // The page after an accepted password and a read configuration.
    virtual int pageAfterAcceptedPassword() const { return pages::kPairingSavingProfile; }
    // An accepted password whose configuration cannot be read: the road ends as its start page's
    // does then, never silently.
    virtual void configurationUnread();
    void setErrorOccurred(bool on) { changeMember("errorOccurred", errorOccurred_, on); }

private:
    void signedIn(const SignIn& signIn);
    void selectRefusedPassword();

    std::shared_ptr<orvel::ui::View> container_;
    std::string password_;
    bool errorOccurred_ = false;
    bool configurationFailed_ = false;
};

}  // namespace lumetra
