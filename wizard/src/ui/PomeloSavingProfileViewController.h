// Page 2400: registers the adapter profile's network on this computer and joins it through
// PomeloWiFi, then pairs this computer into the profile, stores it, registers the adapter with the
// enumeration daemon and completes the pairing.
#pragma once

#include <memory>
#include <string>

#include "LMIndicatorAnimation.h"
#include "PageIdentifiers.h"
#include "PairingSavingPage.h"
#include "PomeloWiFi/PomeloWiFi.h"
#include "WiFiSettingSource.h"
#include "orvel/liveness.h"

namespace orvel::ui {
class ProgressIndicator;
class TextField;
}  // namespace orvel::ui

namespace lumetra {

class ConnectionProfile;

class PomeloSavingProfileViewController : public PairingSavingPage {
public:
    static constexpr int kIdentifier = pages::kEasySetupSavingProfile;
    PomeloSavingProfileViewController();
    ~PomeloSavingProfileViewController() override;
    std::string className() const override { return "PomeloSavingProfileViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageDidLoad(LMMainWindowController& controller) override;
    void pageWillUnload(LMMainWindowController& controller) override;
    std::map<std::string, Outlet> outlets() override;

    // The system name of the chosen interface; setting it starts the work.
    const std::string& adaptorName() const { return adaptorName_; }
    void setAdaptorName(std::string name);

    std::string statusExplanation() const override { return {}; }

private:
    void registerAndConnectNetworkProfile();
    void entryLocationWithConnectingResult(int result);

    std::shared_ptr<orvel::ui::TextField> pleaseWaitLabel_;
    std::shared_ptr<orvel::ui::ProgressIndicator> savingProfileProgressIndicator_;
    LMIndicatorAnimation savingProgressTimer_{LMIndicatorAnimation::Wrap::ToMinimumOnly,
                                              std::chrono::milliseconds(125)};
    std::string adaptorName_;
    std::unique_ptr<PomeloWifiSetting> wifiSetting_ = makeWiFiSetting();
    orvel::NotificationCenter::ObserverId joinObserver_ = 0;
    // The join's outcome may come on any thread; it reaches the page on the main thread only while
    // the page lives.
    orvel::Liveness liveness_;
};

}  // namespace lumetra
