// Page 2200, the start of the easy-setup road: it reads the responder configuration and
// authenticates with the password stored for the adapter.
#pragma once

#include <memory>

#include "EasySetupRoute.h"
#include "LMIndicatorAnimation.h"
#include "PageIdentifiers.h"
#include "PairingRoadPage.h"

namespace orvel::ui {
class ProgressIndicator;
class TextField;
}  // namespace orvel::ui

namespace lumetra {

class PomeloStartViewController : public PairingRoadPage {
public:
    static constexpr int kIdentifier = pages::kEasySetupStart;
    PomeloStartViewController();
    std::string className() const override { return "PomeloStartViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageWillLoad(LMMainWindowController& controller) override;
    void pageDidLoad(LMMainWindowController& controller) override;
    void pageWillUnload(LMMainWindowController& controller) override;
    std::map<std::string, Outlet> outlets() override;

    int forwardReason() const { return kConfigurationUnread; }

private:
    std::shared_ptr<orvel::ui::TextField> detectingToNetworkLabel_;
    std::shared_ptr<orvel::ui::ProgressIndicator> detectingToNetworkProgressIndicator_;
    LMIndicatorAnimation detectionProgressTimer_{LMIndicatorAnimation::Wrap::ToMinimumOnly,
                                                 std::chrono::milliseconds(125)};
};

}  // namespace lumetra
