// Page 2050: reads the adapter's current profile, makes this computer its only paired host,
// stores it, registers the adapter with the enumeration daemon and completes the pairing.
#pragma once

#include <memory>

#include "LMIndicatorAnimation.h"
#include "PageIdentifiers.h"
#include "PairingSavingPage.h"

namespace orvel::ui {
class ProgressIndicator;
}

namespace lumetra {

class PairingSavingProfileViewController : public PairingSavingPage {
public:
    static constexpr int kIdentifier = pages::kPairingSavingProfile;
    PairingSavingProfileViewController() : PairingSavingPage("PairingSavingProfile") {}
    std::string className() const override { return "PairingSavingProfileViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageDidLoad(LMMainWindowController& controller) override;
    void pageWillUnload(LMMainWindowController& controller) override;
    std::map<std::string, Outlet> outlets() override;

    std::string statusExplanation() const override;

private:
    std::shared_ptr<orvel::ui::ProgressIndicator> indicator_;
    LMIndicatorAnimation progressTimer_{LMIndicatorAnimation::Wrap::ToMinimumThenStep,
                                        std::chrono::milliseconds(250)};
};

}  // namespace lumetra
