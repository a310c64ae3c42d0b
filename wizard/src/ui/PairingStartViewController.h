// Page 2000, the start of the pairing road: it reads the responder configuration and
// authenticates with the password stored for the adapter.
#pragma once

#include <memory>

#include "LMIndicatorAnimation.h"
#include "LMPageActionResultHolder.h"
#include "PageIdentifiers.h"
#include "PairingRoadPage.h"

namespace orvel::ui {
class ProgressIndicator;
class TextField;
}  // namespace orvel::ui

namespace lumetra {

class PairingStartViewController : public PairingRoadPage, public LMPageActionResultHolder {
public:
    static constexpr int kIdentifier = pages::kPairingStart;
    PairingStartViewController() : PairingRoadPage("PairingStart") {}
    std::string className() const override { return "PairingStartViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageWillLoad(LMMainWindowController& controller) override;
    void pageDidLoad(LMMainWindowController& controller) override;
    void pageWillUnload(LMMainWindowController& controller) override;
    std::map<std::string, Outlet> outlets() override;

    bool succeeded() const override { return succeeded_; }
    std::string statusExplanation() const override;

protected:
    void willCancel() override;

private:
    void connected(const Connection& connection);

    std::shared_ptr<orvel::ui::TextField> connectingToCameraLabel_;
    std::shared_ptr<orvel::ui::ProgressIndicator> indicator_;
    LMIndicatorAnimation incrementer_{LMIndicatorAnimation::Wrap::ToMinimumThenStep,
                                      std::chrono::milliseconds(250)};
    bool succeeded_ = false;
};

// The explanation of the pairing road's result.
std::string pairingStatusExplanation(bool succeeded);

}  // namespace lumetra
