// Page 1100: the wireless part of the edit profile: network name, network type, channel,
// authentication, encryption, key and key index. Each list offers only what the choice before it
// allows, and the key is held to the rule of its encryption while typed and again on Next.
#pragma once

#include <map>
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

class WirelessSettingsViewController : public LMPageViewController, public orvel::ui::TextFieldDelegate {
public:
    static constexpr int kIdentifier = pages::kWirelessSettings;
    WirelessSettingsViewController();
    ~WirelessSettingsViewController() override;
    std::string className() const override { return "WirelessSettingsViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageWillLoad(LMMainWindowController& controller) override;
    void pageDidLoad(LMMainWindowController& controller) override;
    void pageWillUnload(LMMainWindowController& controller) override;
    bool shouldLeaveToNextPage(int identifier) override;
    std::map<std::string, Outlet> outlets() override;

    const std::string& networkName() const { return networkName_; }
    void setNetworkName(std::string name);
    const std::string& keycode() const { return keycode_; }
    void setKeycode(std::string key);
    bool canSelectChannels() const { return canSelectChannels_; }
    bool enableKeycode() const { return enableKeycode_; }
    bool canSelectIndexes() const { return canSelectIndexes_; }
    // The chosen values under "mode", "mechanism", "encryption", "channel" and "index".
    const std::map<std::string, int>& caches() const { return caches_; }
    LMChoiceList& modes() { return modes_; }
    LMChoiceList& channels() { return channels_; }
    LMChoiceList& mechanisms() { return mechanisms_; }
    LMChoiceList& encryptions() { return encryptions_; }
    LMChoiceList& keyIndexes() { return keyIndexes_; }

    // The key against the rule of the selected encryption: 0, or the rule's error code with its
    // message text in `reason`.
    int validateKeycode(std::string* reason = nullptr) const;
    bool validateNetworkName() const { return !networkName_.empty(); }

    void controlTextDidChange(orvel::ui::TextField& field) override;

private:
    void networkTypeChanged();
    void mechanismChanged();
    void encryptionChanged();
    void keycodeChanged();
    void updateNext();
    void realign();
    void showKeyError(bool shown, const std::string& text);
    void setCanSelectChannels(bool on);
    void setEnableKeycode(bool on);
    void setCanSelectIndexes(bool on);

    std::shared_ptr<orvel::ui::TextField> keyCountField_;
    std::shared_ptr<orvel::ui::TextField> keyErrorField_;
    std::shared_ptr<orvel::ui::TextField> networkNameField_;
    std::shared_ptr<orvel::ui::View> labelContainer_;
    std::shared_ptr<orvel::ui::View> controlContainer_;
    std::map<std::string, std::shared_ptr<orvel::ui::PopUpButton>> popUps_;
    std::vector<std::pair<orvel::ui::PopUpButton*, double>> numberPopUpWidths_;
    LMChoiceList modes_;
    LMChoiceList channels_;
    LMChoiceList mechanisms_;
    LMChoiceList encryptions_;
    LMChoiceList keyIndexes_;
    std::vector<orvel::ui::Observation> listObservations_;
    std::map<std::string, int> caches_;
    std::string networkName_;
    std::string keycode_;
    bool canSelectChannels_ = false;
    bool enableKeycode_ = false;
    bool canSelectIndexes_ = false;
};

}  // namespace lumetra
