// Page 2250: reads the adapter's current profile and checks that this computer has a named
// wireless interface and that the profile is not ad hoc, before anything is registered here.
#pragma once

#include <memory>
#include <vector>

#include "LMIndicatorAnimation.h"
#include "PairingRoadPage.h"
#include "PomeloWiFi/PomeloWiFi.h"

namespace orvel::ui {
class ProgressIndicator;
}

namespace lumetra {

class PomeloGetAdapterViewController : public PairingRoadPage {
public:
    static constexpr int kIdentifier = 2250;
    PomeloGetAdapterViewController();
    std::string className() const override { return "PomeloGetAdapterViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageDidLoad(LMMainWindowController& controller) override;
    void pageWillUnload(LMMainWindowController& controller) override;
    std::map<std::string, Outlet> outlets() override;

    int forwardReason() const { return forwardReason_; }

    // The page that follows a read profile: 2300, or 2310 with the reason set.
    int targetAfterReading(int lanMode, const std::vector<WiFiInterfaceInfo>& named);

private:
    std::shared_ptr<orvel::ui::ProgressIndicator> indicator_;
    LMIndicatorAnimation progressTimer_{LMIndicatorAnimation::Wrap::ToMinimumOnly,
                                        std::chrono::milliseconds(125)};
    int forwardReason_ = 0;
};

// This computer's wireless interfaces that have a name people see.
std::vector<WiFiInterfaceInfo> namedWirelessInterfaces(PomeloWifiSetting& wifi);

}  // namespace lumetra
