// Page 2250: reads the adapter's current profile and checks that this computer has a named
// wireless interface and that the profile is not ad hoc, before anything is registered here.
#pragma once

#include <memory>
#include <vector>

#include "LMIndicatorAnimation.h"
#include "PageIdentifiers.h"
#include "PairingRoadPage.h"

namespace orvel::ui {
class ProgressIndicator;
}

namespace lumetra {

class PomeloGetAdapterViewController : public PairingRoadPage {
public:
    static constexpr int kIdentifier = pages::kEasySetupGetAdapter;
    PomeloGetAdapterViewController();
    std::string className() const override { return "PomeloGetAdapterViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageDidLoad(LMMainWindowController& controller) override;
    void pageWillUnload(LMMainWindowController& controller) override;
    std::map<std::string, Outlet> outlets() override;

    int forwardReason() const { return forwardReason_; }

private:
    std::shared_ptr<orvel::ui::ProgressIndicator> indicator_;
    LMIndicatorAnimation progressTimer_{LMIndicatorAnimation::Wrap::ToMinimumOnly,
                                        std::chrono::milliseconds(125)};
    int forwardReason_ = 0;
};

}  // namespace lumetra
