// Page 800: the profile's name, its type and, on an LM8 set-up, its interface. The interface
// decides what follows: the wireless page for an interface with wireless, else the TCP/IP page.
#pragma once

#include <memory>
#include <string>

#include "LMChoiceList.h"
#include "LMPageViewController.h"
#include "PageIdentifiers.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui {
class PopUpButton;
class View;
}  // namespace orvel::ui

namespace lumetra {

class EnterProfileNameViewController : public LMPageViewController, public orvel::ui::TextFieldDelegate {
public:
    static constexpr int kIdentifier = pages::kProfileName;
    EnterProfileNameViewController();
    ~EnterProfileNameViewController() override;
    std::string className() const override { return "EnterProfileNameViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageWillLoad(LMMainWindowController& controller) override;
    void pageDidLoad(LMMainWindowController& controller) override;
    void pageWillUnload(LMMainWindowController& controller) override;
    bool shouldLeaveToNextPage(int identifier) override;
    std::map<std::string, Outlet> outlets() override;

    const std::string& profileName() const { return profileName_; }
    void setProfileName(std::string name);
    int profileType() const { return profileType_; }
    int currentMode() const { return currentMode_; }
    int networkType() const { return networkType_; }
    void setNetworkType(int type);
    bool nameErrorShown() const { return nameErrorShown_; }
    LMChoiceList& profileTypes() { return profileTypes_; }
    LMChoiceList& networkTypes() { return networkTypes_; }

    // A name is valid when it is given and no other stored profile carries it; the duplicate
    // message shows for a taken name and goes for a free one.
    bool validateProfileName(const std::string& name);

    void controlTextDidChange(orvel::ui::TextField& field) override;

private:
    void updateNext();
    void setNameErrorShown(bool on) { changeMember("nameErrorShown", nameErrorShown_, on); }

    std::shared_ptr<orvel::ui::TextField> nameField_;
    std::shared_ptr<orvel::ui::TextField> nameErrorLabel_;
    std::shared_ptr<orvel::ui::View> labelContainer_;
    std::shared_ptr<orvel::ui::View> controlContainer_;
    std::shared_ptr<orvel::ui::PopUpButton> profileTypePopUp_;
    std::shared_ptr<orvel::ui::PopUpButton> interfaceTypePopUp_;
    std::shared_ptr<orvel::ui::View> interfaceTypeLabel_;
    LMChoiceList profileTypes_;
    LMChoiceList networkTypes_;
    orvel::ui::Observation profileTypeObservation_;
    orvel::ui::Observation networkTypeObservation_;
    std::string profileName_;
    int profileType_ = 0;
    int currentMode_ = 0;
    int networkType_ = 0;
    bool nameErrorShown_ = false;
};

}  // namespace lumetra
