// Page 2310, where every failure of the easy-setup road ends: it tells the adapter that the
// pairing failed and shows why; Next or Cancel ends the application.
#pragma once

#include "PageIdentifiers.h"
#include "PairingRoadPage.h"

namespace lumetra {

class PomeloSetupErrorViewController : public PairingRoadPage {
public:
    static constexpr int kIdentifier = pages::kEasySetupError;
    PomeloSetupErrorViewController() : PairingRoadPage("PomeloSetupError") {}
    std::string className() const override { return "PomeloSetupErrorViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageWillLoad(LMMainWindowController& controller) override;
    // Nothing entered is lost here: Return may cancel.
    bool returnMayCancel() const override { return true; }
    void pageDidLoad(LMMainWindowController& controller) override;
    bool shouldLeaveToNextPage(int identifier) override;
    // The page does not wait for the adapter's answer.
    bool shouldCancel() override { return true; }
};

}  // namespace lumetra
