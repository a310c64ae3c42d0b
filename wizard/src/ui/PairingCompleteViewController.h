// Page 2100, the end of the pairing road: the result of the page before it; Next ends the
// application.
#pragma once

#include "LMPageViewController.h"
#include "PageIdentifiers.h"

namespace lumetra {

class PairingCompleteViewController : public LMPageViewController {
public:
    static constexpr int kIdentifier = pages::kPairingComplete;
    PairingCompleteViewController() : LMPageViewController("PairingComplete") {}
    std::string className() const override { return "PairingCompleteViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageWillLoad(LMMainWindowController& controller) override;
    // Nothing entered is lost here: Return may cancel.
    bool returnMayCancel() const override { return true; }
    bool shouldLeaveToNextPage(int identifier) override;
};

}  // namespace lumetra
